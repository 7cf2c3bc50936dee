#pragma once
// TMFPlayer plays one movie at a time over an IMediaSession and copies its
// frames into the sphere's texture. All public operations and every event
// handler run on the GUI thread; the session's worker threads only reach
// Invoke, which posts to the player's hidden video object.

#include "uBitmap.h"
#include "uMFMessage.h"
#include "uMFStatus.h"
#include "uMediaSession.h"
#include "uMediaTime.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

enum class TMediaState : uint8_t { Closed, Ready, OpenPending, Started, Paused, Stopped, Closing };

// What the idle pass copies from the movie into the capture bitmap.
enum class TCaptureMode : uint8_t {
  None,        // nothing is captured
  Continuous,  // every frame, at most once per frame interval
  Once,        // the next frame, then back to None
};

enum TCommand : uint8_t { CmdNone, CmdStop, CmdStart, CmdPause, CmdSeek };

enum TPending : uint8_t { PendingNone, PendingCommand, PendingSeek };

struct TSeekState {
  TCommand command = CmdNone;
  float fRate = 1.0f;
  bool bThin = false;
  int64_t hnsStart = 0;
  // Of a queued seek: a start or pause given after it (CmdNone: none), which
  // decides whether the seek plays or rests paused.
  TCommand then = CmdNone;
};

// What resolving a file found: the status of the resolve and, on success, the movie's facts.
struct TMovieProbe {
  HRESULT Status = E_FAIL;
  TMediaInfo Info;
};
// Resolves a file as OpenURL does, on any thread. It holds the media
// platform, not the player, so it may outlive the player that made it.
using TMovieProber = std::function<TMovieProbe(const QString& sURL)>;

using TMFTimeSet = std::function<void(int64_t ATime)>;
using TMFVolumeSet = std::function<void(float AVolume)>;

class TMFVideoWindow;

class TMFPlayer {
 public:
  // Creates and starts a player into ppPlayer (which must be empty). The
  // second form takes the media platform; the first uses GStreamer. The
  // player makes no window here, so hParent is not used.
  static bool CreateInstance(QObject* hParent, TMFPlayer*& ppPlayer);
  static bool CreateInstance(QObject* hParent, TMFPlayer*& ppPlayer,
                             std::shared_ptr<IMediaPlatform> platform);

  // Lifecycle.
  bool OpenURL(const QString& sURL);
  // The same with the file resolved beforehand by Prober(), so the GUI
  // thread does not wait for the probe.
  bool OpenURL(const QString& sURL, const TMovieProbe& probe);
  TMovieProber Prober() const;
  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& value);  // empty closes the open movie
  bool Shutdown();
  TMediaState State() const { return m_PlayerState.load(); }
  uint32_t Width() const { return m_pWidth; }
  uint32_t Height() const { return m_pHeight; }
  bool HasVideo() const { return m_pVideoDisplay; }
  int32_t _AddRef();
  int32_t _Release();  // destroys the player at 0

  // Transport.
  bool MovieStart();
  bool MoviePause();
  bool MovieStop();
  bool MovieSeekAbs(int64_t t);
  bool MovieForward(int64_t t);
  bool MovieBackward(int64_t t);
  bool MovieFastForward();
  bool MovieFastRewind();
  int64_t CurrentTime();  // -1 when no position can be read
  void SetCurrentTime(int64_t value) { MovieSeekAbs(value); }
  int64_t MediaLength() const { return m_treDuration; }
  bool CanSeek() const;
  bool CanScrub() const { return m_bCanScrub; }
  bool CanFastForward() const { return (m_caps & MFSESSIONCAP_RATE_FORWARD) != 0; }
  bool CanFastRewind() const { return (m_caps & MFSESSIONCAP_RATE_REVERSE) != 0; }
  float Volume();
  void SetVolume(float value);
  bool VolumeMute();
  void SetVolumeMute(bool value);
  // Whether the movie has sound whose volume can be set (VolumeMute reads
  // true without).
  bool HasAudioVolume() const { return m_pMFSimpleAudioVolume; }

  // Frame capture.
  bool BitmapCapture();
  bool CanMediaIdle(const int64_t& ATime) const;
  // How long after ATime, in 100-ns units, CanMediaIdle turns true for the
  // next frame of a playing movie (<= 0: due now); -1 without a frame rate.
  int64_t TimeToNextFrame(int64_t ATime) const;
  bool BitmapUpdate();
  bool ResizeVideo(const QRect& rcDest);
  bool Repaint();
  TBitmap* CaptBitmap() const { return c_Bitmap; }
  void SetCaptBitmap(TBitmap* value) { c_Bitmap = value; }
  TBitmap& DrawBitmap() { return m_Bitmap; }
  TCaptureMode DrawFlag() const { return FDrawFlag; }
  void SetDrawFlag(TCaptureMode value) { FDrawFlag = value; }
  int64_t DrawTime() const { return FDrawTime; }
  void SetDrawTime(int64_t value) { FDrawTime = value; }
  // Sequence number of the frame last copied into CaptBitmap (0: none yet).
  uint64_t CapturedSequence() const { return m_capturedSequence; }

  // Seek bookkeeping, read-only (for diagnostics and tests).
  TPending PendingMark() const { return m_bPending; }
  const TSeekState& StateInForce() const { return m_state; }
  const TSeekState& QueuedRequest() const { return m_request; }
  float RequestedRate() const { return m_request.fRate; }

  // Session callback: runs on the session's worker threads and only posts.
  HRESULT Invoke(uint64_t sessionId, const TSessionEvent& event);

  TMFTimeSet DurationSet;
  TMFVolumeSet VolumeSet;

 protected:
  explicit TMFPlayer(std::shared_ptr<IMediaPlatform> platform);
  virtual ~TMFPlayer();

  virtual HRESULT OnTopologyStatus(const TSessionEvent& event);
  virtual HRESULT OnEndOfPresentation(const TSessionEvent& event);
  virtual HRESULT OnNewPresentation(const TSessionEvent& event);
  virtual HRESULT OnOtherSessionEvent(const TSessionEvent& event, uint32_t type);

 private:
  friend class TMFVideoWindow;

  // Lifecycle (uMFPlayer.cpp).
  // The only writer of the player's state, GUI thread; a repeat changes nothing.
  void ChangeState(TMediaState state);
  HRESULT Initialize();
  HRESULT CreateSession();
  HRESULT CloseSession();
  HRESULT ProbeMediaInfo(const TMediaInfo& info);

  // Event pump (uMFEventPump.cpp), GUI thread.
  void VideoWndProc(QEvent* event);
  HRESULT HandleEvent(const TSessionEvent& event);
  void HandleEndOfPresentation();
  void SendMFMessage(TMFMsgType msg, bool hr);

  // Transport and seeking (uMFTransport.cpp).
  void ResetSeekState();
  HRESULT BindSession();
  HRESULT QueryPosition(int64_t& position);
  // Under the lock: queues command behind the one in flight, or has the
  // session run it (issue) and marks it in flight.
  HRESULT IssueOrQueue(TCommand command, const std::function<HRESULT(IMediaSession&)>& issue);
  // Under the lock: the session accepted command; the state follows it.
  void MarkInFlight(TCommand command, TPending mark);
  HRESULT SessionStart();
  HRESULT SessionRestart();
  HRESULT SessionPause();
  HRESULT SessionStop();
  HRESULT StartAt(int64_t position, TCommand then = CmdNone);
  HRESULT RequestSeek(int64_t position);
  HRESULT CompletePending(TCommand command);
  HRESULT OnSessionStarted(HRESULT status);
  HRESULT OnSessionPaused(HRESULT status);
  HRESULT OnSessionStopped(HRESULT status);
  HRESULT OnSessionEnded(HRESULT status);
  HRESULT RequestRate(float rate);
  HRESULT ApplyRate(float rate, bool thin);
  HRESULT OnRateChanged(const TSessionEvent& event);
  HRESULT OnCapabilitiesChanged(const TSessionEvent& event);
  bool DoubleRate(float direction);

  // Frame capture (uMFCapture.cpp).
  HRESULT CreateMixerSurface();

  // Seek bookkeeping, guarded by m_critsec.
  TPending m_bPending = PendingNone;
  TSeekState m_state;
  TSeekState m_request;
  TCritSec m_critsec;
  uint32_t m_caps = 0;
  bool m_bCanScrub = false;
  int64_t m_hnsDuration = 0;
  int64_t m_treDuration = 0;
  bool m_pClock = false;  // the session's clock, rate control and rate support
  bool m_pRate = false;
  bool m_pRateSupport = false;

  // Capture.
  int64_t FDrawTime = 0;
  TCaptureMode FDrawFlag = TCaptureMode::None;
  uint64_t m_capturedSequence = 0;
  const TBitmap* m_capturedTarget = nullptr;  // compared only, never used
  qint64 m_capturedKey = 0;                    // the target's content when we wrote it

  std::atomic<int32_t> m_nRefCount{1};
  std::shared_ptr<IMediaPlatform> m_platform;
  bool m_platformStarted = false;
  std::unique_ptr<IMediaSession> m_pSession;
  bool m_pSource = false;  // a resolved file stands behind the session
  std::string m_sourceUrl;
  bool m_pVideoDisplay = false;
  bool m_pMFSimpleAudioVolume = false;
  uint32_t m_pWidth = 0;
  uint32_t m_pHeight = 0;
  double m_pfps = 0;
  QString FFileName;
  int64_t m_MediaLength = 0;
  TBitmap m_Bitmap;
  TBitmap* c_Bitmap = nullptr;
  std::unique_ptr<TMFVideoWindow> m_hwndVideo;
  std::atomic<TMediaState> m_PlayerState{TMediaState::Closed};

  // Auto-reset close event: set by the worker thread on MESessionClosed.
  struct TCloseEvent {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
  };
  std::unique_ptr<TCloseEvent> m_hCloseEvent;

  // Events carry the session they came from; those of a closed session are
  // dropped on arrival.
  std::atomic<uint64_t> m_sessionId{0};
};
