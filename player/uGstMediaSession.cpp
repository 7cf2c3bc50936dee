#include "uGstMediaSession.h"

#include "uGstSessionCore.h"
#include "uMFStatus.h"

#include <algorithm>
#include <chrono>

namespace {
// How long Shutdown waits for a worker that is still stopping its pipeline.
constexpr auto WorkerJoinTimeout = std::chrono::milliseconds(3000);

// A command the session refused because it is closing.
HRESULT Accepted(bool pushed) { return pushed ? S_OK : MF_E_SHUTDOWN; }

// Properties of the pipeline (volume, mute); they fail while there is none.
// T is the property's own GLib type.
template <class T>
HRESULT GetPipelineProperty(GstMediaSession::Core& core, const char* name, T& value) {
  const TGstPtr<GstElement> pipeline = core.RefPipeline();
  if (!pipeline) return MF_E_INVALIDREQUEST;
  g_object_get(pipeline.get(), name, &value, nullptr);
  return S_OK;
}

template <class T>
HRESULT SetPipelineProperty(GstMediaSession::Core& core, const char* name, T value) {
  const TGstPtr<GstElement> pipeline = core.RefPipeline();
  if (!pipeline) return MF_E_INVALIDREQUEST;
  g_object_set(pipeline.get(), name, value, nullptr);
  return S_OK;
}

}  // namespace

GstMediaSession::GstMediaSession(TGstOptions options) : m(std::make_shared<Core>(options)) {}

GstMediaSession::~GstMediaSession() { Shutdown(); }

HRESULT GstMediaSession::BeginEvents(Callback callback) {
  {
    std::lock_guard lock(m->callbackMutex);
    if (m->callback) return MF_E_INVALIDREQUEST;
    m->callback = std::move(callback);
  }
  {
    std::lock_guard lock(m->mutex);
    m->workerStarted = true;
  }
  // The worker keeps the core alive; it is detached so that a pipeline that
  // will not stop cannot hold the GUI thread (see Shutdown).
  std::thread(Core::Run, m).detach();
  return S_OK;
}

HRESULT GstMediaSession::SetTopology(const std::string& url, const TMediaInfo& info) {
  const std::string uri = GstMediaPlatform::ToUri(url);
  if (uri.empty()) return MF_E_INVALID_FILE_FORMAT;
  {
    std::lock_guard lock(m->mutex);
    if (m->closeRequested) return MF_E_SHUTDOWN;
    m->uri = uri;
    m->info = info;
  }
  return Accepted(m->Push({Core::Kind::Open}));
}

HRESULT GstMediaSession::Start() { return Accepted(m->Push({Core::Kind::Start})); }

HRESULT GstMediaSession::StartAt(int64_t hnsPosition) {
  return Accepted(m->Push({Core::Kind::StartAt, std::max<int64_t>(hnsPosition, 0)}));
}

HRESULT GstMediaSession::Pause() { return Accepted(m->Push({Core::Kind::Pause})); }

HRESULT GstMediaSession::Stop() { return Accepted(m->Push({Core::Kind::Stop})); }

HRESULT GstMediaSession::SetRate(bool, float rate) {
  if (FAILED(IsRateSupported(false, rate))) return MF_E_UNSUPPORTED_RATE;
  Core::Command command{Core::Kind::Rate};
  command.rate = rate;
  return Accepted(m->Push(command));
}

HRESULT GstMediaSession::Close() { return m->RequestClose() ? S_OK : MF_E_SHUTDOWN; }

void GstMediaSession::Shutdown() {
  // Once is enough: the destructor calls it again, and a stuck worker must
  // not hold the GUI thread a second time.
  if (shutDown) return;
  shutDown = true;
  {
    std::lock_guard lock(m->callbackMutex);
    m->callback = nullptr;
  }
  m->RequestClose();
  std::unique_lock lock(m->mutex);
  if (!m->workerStarted) return;
  // A worker that does not finish in time is left to finish on its own; it
  // holds the core, and the pipeline goes with it.
  m->wake.wait_for(lock, WorkerJoinTimeout, [this] { return m->workerDone; });
}

HRESULT GstMediaSession::GetSessionCapabilities(uint32_t& caps) {
  if (!m->prerolled) return MF_E_INVALIDREQUEST;
  caps = m->caps;
  return S_OK;
}

HRESULT GstMediaSession::GetDuration(int64_t& hns) {
  if (!m->prerolled) return MF_E_INVALIDREQUEST;
  hns = m->duration;
  return S_OK;
}

bool GstMediaSession::HasClock() { return m->prerolled; }

HRESULT GstMediaSession::GetTime(int64_t& hns) {
  if (!m->prerolled) return MF_E_NO_CLOCK;
  const int64_t target = m->seekTarget;
  if (target >= 0) {
    hns = target;
    return S_OK;
  }
  if (m->stopped) {
    hns = 0;
    return S_OK;
  }
  const TGstPtr<GstElement> pipeline = m->RefPipeline();
  if (!pipeline) return MF_E_NO_CLOCK;
  gint64 ns = 0;
  if (!gst_element_query_position(pipeline.get(), GST_FORMAT_TIME, &ns) || ns < 0) {
    // Some pipelines have no position once they ran out (a seek past the
    // last frame of some codecs): they rest at the end.
    if (!m->ended || m->duration <= 0) return E_FAIL;
    ns = m->duration * 100;
  }
  hns = ns / 100;
  return S_OK;
}

HRESULT GstMediaSession::GetCorrelatedTime(int64_t& hnsClock, int64_t& hnsSystem) {
  const HRESULT hr = GetTime(hnsClock);
  hnsSystem = static_cast<int64_t>(g_get_monotonic_time()) * 10 + 1;  // never 0
  return hr;
}

bool GstMediaSession::HasRateControl() { return m->prerolled; }

HRESULT GstMediaSession::IsRateSupported(bool, float rate) {
  // Forward rates only: reverse playback of long-GOP files is not reliable,
  // and GStreamer has no rate 0 (scrubbing).
  return rate > 0.0f && rate <= 16.0f ? S_OK : MF_E_UNSUPPORTED_RATE;
}

bool GstMediaSession::HasAudioVolume() { return m->prerolled && m->info.HasAudio; }

HRESULT GstMediaSession::GetMasterVolume(float& volume) {
  gdouble value = 0;
  const HRESULT hr = GetPipelineProperty(*m, "volume", value);
  if (SUCCEEDED(hr)) volume = static_cast<float>(value);
  return hr;
}

HRESULT GstMediaSession::SetMasterVolume(float volume) {
  if (!(volume >= 0.0f && volume <= 1.0f)) return E_INVALIDARG;
  return SetPipelineProperty(*m, "volume", static_cast<gdouble>(volume));
}

HRESULT GstMediaSession::GetMute(bool& mute) {
  gboolean value = FALSE;
  const HRESULT hr = GetPipelineProperty(*m, "mute", value);
  if (SUCCEEDED(hr)) mute = value != FALSE;
  return hr;
}

HRESULT GstMediaSession::SetMute(bool mute) {
  return SetPipelineProperty(*m, "mute", static_cast<gboolean>(mute));
}

bool GstMediaSession::HasVideoDisplay() { return m->prerolled && m->info.HasVideo; }

HRESULT GstMediaSession::GetNativeVideoSize(uint32_t& width, uint32_t& height) {
  if (!HasVideoDisplay() || m->info.Width == 0 || m->info.Height == 0) return MF_E_INVALIDREQUEST;
  width = m->info.Width;
  height = m->info.Height;
  return S_OK;
}
