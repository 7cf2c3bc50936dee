#include "uOpener.h"

#include "uPictureFile.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThreadPool>

namespace {

const QEvent::Type kOpened = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSizeKnown = static_cast<QEvent::Type>(QEvent::registerEventType());

using TOpenedEvent = TValueEvent<TOpenResult>;
using TSizeEvent = TValueEvent<QSize>;

}  // namespace

TOpener::TOpener(TDecodeAhead& ahead) : FAhead(ahead), FMailbox(std::make_shared<TMailbox>(this)) {
  FBusyCursor.setSingleShot(true);
  FBusyCursor.setInterval(kBusyCursorMs);
  FBusyCursor.setTimerType(Qt::PreciseTimer);  // a coarse one may fire up to 5% early
  connect(&FBusyCursor, &QTimer::timeout, this, [this] { SetBusyCursor(true); });
  FStepGrace.setSingleShot(true);
  FStepGrace.setInterval(kStepFailureGraceMs);
  connect(&FStepGrace, &QTimer::timeout, this, [this] {
    if (!FFailedStep) return;
    TOpenResult result = std::move(*FFailedStep);
    FFailedStep.reset();
    Show(result);
  });
}

TOpener::~TOpener() {
  // Decodes already running end at once; the queued ones do not start.
  FMailbox->Close();
  SetBusyCursor(false);
}

void TOpener::SetBusyCursor(bool busy) {
  if (busy == FCursorShown) return;
  FCursorShown = busy;
  if (busy)
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void TOpener::Open(TOpenRequest request) {
  // The open this one supersedes ends its decode now.
  const uint64_t generation = FMailbox->Supersede();
  const TPictureRef ahead = FAhead.Find(request.FileName);
  FAhead.Stop();
  // A failed step still in its grace is passed over, box and all.
  FStepGrace.stop();
  FFailedStep.reset();
  FPending = request;
  if (!FBusyCursor.isActive() && !FCursorShown) FBusyCursor.start();

  OpenPool().start([mailbox = FMailbox, generation, fileName = request.FileName, prober = Prober, ahead,
                    stop = FMailbox->DecodeStop()] {
    // Superseded before it began (quick Next clicks): no decode at all.
    if (mailbox->Generation != generation) {
      mailbox->Post(new TOpenedEvent(kOpened, generation, TOpenResult{}));
      return;
    }
    // The textures can be made on the GUI thread while this decodes.
    const auto sizeKnown = [&](QSize size) { mailbox->Post(new TSizeEvent(kSizeKnown, generation, size)); };
    mailbox->Post(new TOpenedEvent(kOpened, generation, RunOpen(fileName, prober, ahead, sizeKnown, stop)));
  });
}

bool TOpener::WaitForOpen(int timeoutMs) {
  if (!IsOpening()) return true;
  QEventLoop loop;
  connect(this, &TOpener::Shown, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return !IsOpening();
}

void TOpener::customEvent(QEvent* event) {
  if (event->type() == kSizeKnown) {
    auto* known = static_cast<TSizeEvent*>(event);
    if (known->Generation == FMailbox->Generation && FPending && OnSizeKnown) OnSizeKnown(known->Value);
    return;
  }
  if (event->type() != kOpened) return;
  auto* opened = static_cast<TOpenedEvent*>(event);
  // An older open's result: its picture is freed with the event.
  if (opened->Generation != FMailbox->Generation || !FPending) return;
  if (!FPending->IsDialog && !FPending->Startup && OpenFailed(opened->Value)) {
    FFailedStep = std::move(opened->Value);
    FStepGrace.start();
    return;
  }
  Show(opened->Value);
}

void TOpener::Show(TOpenResult& result) {
  const TOpenRequest request = std::move(*FPending);
  FPending.reset();
  FBusyCursor.stop();
  SetBusyCursor(false);
  // Shown even when showing it throws (a folder that cannot be read), so
  // nobody waits on.
  struct TAnnounce {
    TOpener* Opener;
    ~TAnnounce() { emit Opener->Shown(); }
  } announce{this};
  if (OnOpened) OnOpened(request, result);
}
