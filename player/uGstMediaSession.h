#pragma once
// IMediaSession over a GStreamer playbin. A worker thread of the session
// runs the accepted commands one after another, waits until the pipeline has
// settled and then raises the command's confirmation, so every accepted
// command gets exactly one confirmation, in order. Bus messages arrive
// through a sync handler on streaming threads and are queued for the same
// worker, which is the only thread that raises events.

#include "uGstPlatform.h"
#include "uMediaSession.h"

#include <memory>

class GstMediaSession : public IMediaSession {
 public:
  explicit GstMediaSession(TGstOptions options);
  ~GstMediaSession() override;

  HRESULT BeginEvents(Callback callback) override;
  HRESULT SetTopology(const std::string& url, const TMediaInfo& info) override;
  HRESULT Start() override;
  HRESULT StartAt(int64_t hnsPosition) override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT Close() override;
  void Shutdown() override;

  HRESULT GetSessionCapabilities(uint32_t& caps) override;
  HRESULT GetDuration(int64_t& hns) override;
  bool HasClock() override;
  HRESULT GetTime(int64_t& hns) override;
  HRESULT GetCorrelatedTime(int64_t& hnsClock, int64_t& hnsSystem) override;
  bool HasRateControl() override;
  HRESULT IsRateSupported(bool thin, float rate) override;
  HRESULT SetRate(bool thin, float rate) override;
  bool HasAudioVolume() override;
  HRESULT GetMasterVolume(float& volume) override;
  HRESULT SetMasterVolume(float volume) override;
  HRESULT GetMute(bool& mute) override;
  HRESULT SetMute(bool mute) override;
  bool HasVideoDisplay() override;
  HRESULT GetNativeVideoSize(uint32_t& width, uint32_t& height) override;
  HRESULT GetCurrentImage(TVideoFrame& frame) override;

  struct Core;  // shared with the worker thread, which may outlive the session

 private:
  std::shared_ptr<Core> m;
  bool shutDown = false;  // Shutdown has run; GUI thread
};
