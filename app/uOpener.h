#pragma once
// Runs the window's opens on the open pool and hands each result back on the
// GUI thread. Every open gets a generation; only the newest one asked for is
// shown, older results are dropped as they arrive. While an open runs the
// window stays live, and after kBusyCursorMs it shows the busy cursor.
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

class QWidget;

struct TOpenRequest {
  QString FileName;
  bool IsDialog = false;  // the dialog, a drop or the command line: the folder list is rebuilt
  bool Startup = false;   // the command line's file, before the window is up
};

class TOpener : public QObject {
  Q_OBJECT

 public:
  static constexpr int kBusyCursorMs = 150;

  // window gets the busy cursor; ahead gives pictures decoded ahead and is
  // stopped by every open.
  TOpener(QWidget* window, TDecodeAhead& ahead);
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
  QWidget* FWindow;
  TDecodeAhead& FAhead;
  std::shared_ptr<TMailbox> FMailbox;
  std::optional<TOpenRequest> FPending;  // the newest open, until it is shown
  QTimer FBusyCursor;
  bool FCursorShown = false;
};
