#pragma once
// The asynchronous media session the player drives. Commands are accepted or
// refused at once and confirmed later by events that carry a status; events
// arrive on a worker thread, in the order the session raised them.

#include "uStatus.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Event types (the media platform's numbers).
enum TSessionEventType : uint32_t {
  MEError = 1,
  MESessionStarted = 103,
  MESessionPaused = 104,
  MESessionStopped = 105,
  MESessionClosed = 106,
  MESessionEnded = 107,
  MESessionRateChanged = 108,
  MESessionCapabilitiesChanged = 110,
  MESessionTopologyStatus = 111,
  MENewPresentation = 113,
  MEEndOfPresentation = 211,
};

constexpr uint32_t MF_TOPOSTATUS_READY = 100;

// Session capability bits.
constexpr uint32_t MFSESSIONCAP_START = 0x1;
constexpr uint32_t MFSESSIONCAP_SEEK = 0x2;
constexpr uint32_t MFSESSIONCAP_PAUSE = 0x4;
constexpr uint32_t MFSESSIONCAP_RATE_FORWARD = 0x10;
constexpr uint32_t MFSESSIONCAP_RATE_REVERSE = 0x20;

struct TSessionEvent {
  uint32_t Type = MEError;
  HRESULT Status = S_OK;  // of the operation that raised the event
  // Values some events carry; a missing one reads as a failure.
  bool HasTopologyStatus = false;
  uint32_t TopologyStatus = 0;
  bool HasCaps = false;
  uint32_t Caps = 0;
  bool HasRate = false;
  float Rate = 1.0f;
  bool HasPresentation = false;
  int64_t PresentationDuration = 0;
};

// What a synchronous probe of a file found.
struct TMediaInfo {
  int64_t Duration = 0;  // 100-ns units
  bool HasAudio = false;
  bool HasVideo = false;
  uint32_t Width = 0;
  uint32_t Height = 0;
  double Fps = 0;
};

enum class TFrameFormat { I420, NV12, BGRA, BGRx };
enum class TFrameMatrix { BT601, BT709, BT2020 };

// One decoded frame as the renderer holds it. Holder keeps the planes
// mapped and alive; dropping it releases them. A renderer that converts its
// frames as they arrive hands out Picture too: the same pixels, in BGRA,
// shared without a copy.
struct TVideoFrame {
  TFrameFormat Format = TFrameFormat::BGRA;
  TFrameMatrix Matrix = TFrameMatrix::BT601;
  bool FullRange = false;
  int Width = 0;
  int Height = 0;
  const uint8_t* Plane[3] = {};
  int Stride[3] = {};
  uint64_t Sequence = 0;  // grows with every new frame the renderer receives
  std::shared_ptr<void> Holder;
  QImage Picture;  // Format_ARGB32, or null
};

class IMediaSession {
 public:
  using Callback = std::function<void(const TSessionEvent&)>;

  virtual ~IMediaSession() = default;

  // Starts the event loop: every event goes to callback, on a worker thread,
  // until MESessionClosed, which is the last.
  virtual HRESULT BeginEvents(Callback callback) = 0;

  // Queues playback of the probed file; the outcome arrives as
  // MESessionTopologyStatus.
  virtual HRESULT SetTopology(const std::string& url, const TMediaInfo& info) = 0;
  virtual HRESULT Start() = 0;  // resume where it is
  virtual HRESULT StartAt(int64_t hnsPosition) = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // Confirmed by MESessionClosed; Shutdown then frees what is left, and no
  // callback runs once it has returned.
  virtual HRESULT Close() = 0;
  virtual void Shutdown() = 0;

  virtual HRESULT GetSessionCapabilities(uint32_t& caps) = 0;
  virtual HRESULT GetDuration(int64_t& hns) = 0;  // of the resolved presentation

  // Services that exist once the topology is ready.
  virtual bool HasClock() = 0;
  virtual HRESULT GetTime(int64_t& hns) = 0;
  virtual HRESULT GetCorrelatedTime(int64_t& hnsClock, int64_t& hnsSystem) = 0;

  virtual bool HasRateControl() = 0;
  virtual HRESULT IsRateSupported(bool thin, float rate) = 0;
  virtual HRESULT SetRate(bool thin, float rate) = 0;  // confirmed by MESessionRateChanged

  virtual bool HasAudioVolume() = 0;
  virtual HRESULT GetMasterVolume(float& volume) = 0;
  virtual HRESULT SetMasterVolume(float volume) = 0;
  virtual HRESULT GetMute(bool& mute) = 0;
  virtual HRESULT SetMute(bool mute) = 0;

  virtual bool HasVideoDisplay() = 0;
  virtual HRESULT GetNativeVideoSize(uint32_t& width, uint32_t& height) = 0;
  virtual HRESULT GetCurrentImage(TVideoFrame& frame) = 0;
};

// Starts the media platform, resolves files and makes sessions.
class IMediaPlatform {
 public:
  virtual ~IMediaPlatform() = default;
  virtual HRESULT Startup() = 0;
  virtual void Shutdown() = 0;
  // Synchronous: a file that is no playable movie fails here.
  virtual HRESULT ResolveSource(const std::string& url, TMediaInfo& info) = 0;
  virtual std::unique_ptr<IMediaSession> CreateSession() = 0;
};
