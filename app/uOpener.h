#pragma once
// Runs the window's opens on the open pool and hands each result back on the
// GUI thread. Every open gets a generation; only the newest one asked for is
// shown, older results are dropped as they arrive. While an open runs the
// window stays live, and after kBusyCursorMs it shows the busy cursor. A
// Back/Next step that failed is held for kStepFailureGraceMs before it is
// shown (its error box): a newer open asked for meanwhile passes over it.
// GUI thread only.

#include "uDecodeAhead.h"
#include "uOpenJob.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct TOpenRequest {
  QString FileName;
  bool IsDialog = false;  // the dialog, a drop or the command line: the folder list is rebuilt
  bool Startup = false;   // the command line's file, before the window is up
};

class TOpener : public QObject {
  Q_OBJECT

 public:
  static constexpr int kBusyCursorMs = 150;
  // Quick Next presses come 100 to 200 ms apart; a single step's error box
  // waits no longer than a user notices.
  static constexpr int kStepFailureGraceMs = 300;

  // ahead gives pictures decoded ahead and is stopped by every open.
  explicit TOpener(TDecodeAhead& ahead);
  ~TOpener() override;

  // Called with the newest open's result (GUI thread).
  std::function<void(const TOpenRequest&, TOpenResult&)> OnOpened;
  // The header of the newest open's picture gave its size: the textures can
  // be made while it decodes.
  std::function<void(const QSize&)> OnSizeKnown;
  // Probes movies on the worker; empty without a player.
  TMovieProber Prober;

  void Open(TOpenRequest request);
  bool IsOpening() const { return FPending.has_value(); }
  // Runs the event loop until the open in progress has been shown; false on timeout.
  bool WaitForOpen(int timeoutMs);

 signals:
  void Shown();

 protected:
  void customEvent(QEvent* event) override;

 private:
  void Show(TOpenResult& result);
  // The busy cursor goes over the whole application, so the window's
  // buttons and bars, which have cursors of their own, show it too.
  void SetBusyCursor(bool busy);

  TDecodeAhead& FAhead;
  std::shared_ptr<TMailbox> FMailbox;
  std::optional<TOpenRequest> FPending;  // the newest open, until it is shown
  std::optional<TOpenResult> FFailedStep;  // its result while the grace runs
  QTimer FStepGrace;
  QTimer FBusyCursor;
  bool FCursorShown = false;
};
