/*
 * done() is polled from a timer inside a nested event loop, so events keep being handled while
 * waiting.
 */
#include "uEventWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
  if (done()) return true;
  QElapsedTimer waited;
  waited.start();
  QEventLoop loop;
  QTimer poll;
  bool result = false;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    result = done();
    // The timeout is checked only on poll ticks, so a wait may run up to one pollMs past it.
    if (result || waited.elapsed() >= timeoutMs) loop.quit();
  });
  poll.start(pollMs);
  loop.exec();
  return result;
}
