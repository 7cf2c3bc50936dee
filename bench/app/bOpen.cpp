// Open-to-screen: from TextureOpen of an 8192 x 4096 JPEG to the frame that
// shows it, against decoding that JPEG alone, in the same run; and the same
// for Next to a neighbour decoded ahead, whose textures are made ahead too,
// from the click to the first changed frame an X client watching the window
// reads on the screen. Needs a display (xvfb-run or scripts/with-display).
#include "bPanorama.h"
#include "bScreenWatcher.h"
#include "bSilentDialogs.h"
#include "uDecodeAhead.h"
#include "uDecoderClient.h"
#include "uDialogs.h"
#include "uFrmMain.h"
#include "uPictureFile.h"
#include "uViewport3D.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool MakeJpeg(const QString& path, int blue = 128) { return NoisyPanorama(blue).save(path, "jpeg", 90); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds from start() to the first frame swapped after the open is shown.
template <class Start>
double ToScreen(TFrmMain& window, Start start) {
  QEventLoop shown;
  const QMetaObject::Connection swapped = QObject::connect(window.Viewport(), &QOpenGLWidget::frameSwapped, &shown, [&] {
    if (!window.IsOpening()) shown.quit();
  });
  QElapsedTimer clock;
  clock.start();
  start();
  shown.exec();
  QObject::disconnect(swapped);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

bool Settle(TFrmMain& window) {
  // The mip chain is built once a picture rests; decoding ahead ends, and
  // the textures of what it holds are made.
  QTest::qWait(300);
  return QTest::qWaitFor([&] { return !window.DecodeAhead().IsWorking(); }, 30000) &&
         window.Viewport()->WaitForUpload();
}

// Milliseconds from the click to the first change the watcher reads on the
// screen; the frame the viewer says it swapped goes to swappedMs.
double ClickToScreen(TFrmMain& window, TScreenWatcher& watcher, double& swappedMs) {
  QTest::qWait(100);
  watcher.Start();
  const auto click = TScreenWatcher::TClock::now();
  QWidget* next = window.findChild<QWidget*>("TraBtnR");
  // As a user clicks: the pointer is over the button before it presses.
  const QPointF at(30, 30);
  QEnterEvent enter(at, at, next->mapToGlobal(at));
  QCoreApplication::sendEvent(next, &enter);
  swappedMs = ToScreen(window, [&] { QTest::mouseClick(next, Qt::LeftButton, {}, at.toPoint()); });
  const bool changed = QTest::qWaitFor([&] { return watcher.Changed(); }, 10000);
  watcher.Stop();
  if (!changed) return -1;
  return std::chrono::duration<double, std::milli>(watcher.ChangedAt() - click).count();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetDecoderProgram(QStringLiteral(ORBEL_DECODER_PROGRAM));  // the build tree's helper
  TSilentDialogs dialogs;
  TDialogs::Override silent(dialogs);
  QTemporaryDir folder;
  const QString jpeg = folder.filePath("pano.jpg");
  if (!MakeJpeg(jpeg)) return 1;

  TFrmMain window{QStringList()};
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  QTest::qWait(500);

  std::vector<double> decode, open, next;
  for (int run = 0; run < 9; ++run) {
    QElapsedTimer clock;
    clock.start();
    TBitmap picture;
    if (!LoadPictureFile(jpeg, picture)) return 1;
    decode.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);

    window.TextureOpen(folder.filePath("none.jpg"), true);  // back to the start-up panorama
    if (!window.WaitForOpen()) return 1;
    QTest::qWait(300);
    open.push_back(ToScreen(window, [&] { window.TextureOpen(jpeg, true); }));
    std::fprintf(stderr, "open %d: decode %.0f ms, to screen %.0f ms\n", run, decode.back(), open.back());
  }

  // Two panoramas that differ at the view's centre, in their own folder:
  // each step lands on the one decoded ahead (or kept from the step before).
  QTemporaryDir pair;
  if (!MakeJpeg(pair.filePath("a.jpg"), 128) || !MakeJpeg(pair.filePath("b.jpg"), 32)) return 1;
  window.TextureOpen(pair.filePath("a.jpg"), true);
  if (!window.WaitForOpen() || !Settle(window)) return 1;
  const qreal ratio = window.devicePixelRatioF();
  const QPoint centre = window.rect().center() * ratio;
  TScreenWatcher watcher(window, QRect(centre - QPoint(16, 16), QSize(32, 32)));
  if (!watcher.IsValid()) {
    std::fprintf(stderr, "no X connection to watch the window\n");
    return 1;
  }
  std::vector<double> swapped;
  for (int run = 0; run < 9; ++run) {
    if (window.DecodeAhead().Held().size() != 1) return 1;
    double swappedMs = 0;
    const double screenMs = ClickToScreen(window, watcher, swappedMs);
    if (screenMs < 0) {
      std::fprintf(stderr, "the step changed nothing on the screen\n");
      return 1;
    }
    next.push_back(screenMs);
    swapped.push_back(swappedMs);
    std::fprintf(stderr, "next %d: on the screen %.1f ms, swapped %.1f ms\n", run, screenMs, swappedMs);
    if (!Settle(window)) return 1;
  }

  const double d = Median(decode), o = Median(open), n = Median(next), w = Median(swapped);
  std::printf("open-to-screen %.0f ms, decode alone %.0f ms: %.2fx (goal <= 1.3x)\n", o, d, o / d);
  std::printf("Next to a neighbour decoded ahead, click to the first changed frame on the screen %.1f ms "
              "(the viewer's own swap %.1f ms): %.3fx of decoding alone (goal <= 0.15x)\n",
              n, w, n / d);
  return 0;
}
