// The session's worker thread: runs accepted commands in order and raises
// their confirmations once the pipeline has settled; turns bus messages into
// session events.
#include "uGstSessionCore.h"
#include "uGstShortTracks.h"
#include "uMFStatus.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/missing-plugins.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// How long the worker waits for a state change or a seek to settle.
constexpr int SettleTimeoutMs = 15000;
// How long a pause waits for the first frame of a play to be shown.
constexpr int FirstFrameWaitMs = 500;

// playbin flags: video, audio, software volume, and the decoder's own video
// formats (no converter or scaler in front of the video sink).
constexpr guint PlayFlagVideo = 0x1;
constexpr guint PlayFlagAudio = 0x2;
constexpr guint PlayFlagSoftVolume = 0x10;
constexpr guint PlayFlagNativeVideo = 0x40;

// Formats BitmapCapture converts; anything else goes through videoconvert.
constexpr const char* RendererCaps = "video/x-raw,format=(string){I420,NV12,BGRA,BGRx}";

// How late a frame may reach the renderer and still be shown, as GStreamer's
// own video sinks have it. Later ones are dropped, and the renderer tells the
// decoder (quality of service), which then drops frames before they cost
// more: a movie the machine cannot keep up with keeps its time.
constexpr gint64 MaxLatenessNs = 20 * GST_MSECOND;

TSessionEvent MakeEvent(uint32_t type, HRESULT status) {
  TSessionEvent event;
  event.Type = type;
  event.Status = status;
  return event;
}

// The desktop's audio output, or a clock-synced fakesink where there is no
// sound device, so movies still play at their pace.
TGstPtr<GstElement> MakeAudioSink(bool unsynced) {
  if (!unsynced) {
    TGstPtr<GstElement> sink(gst_element_factory_make("autoaudiosink", nullptr));
    if (sink) {
      const bool works = gst_element_set_state(sink.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
      gst_element_set_state(sink.get(), GST_STATE_NULL);
      if (works) return sink;
    }
  }
  TGstPtr<GstElement> fake(gst_element_factory_make("fakesink", nullptr));
  if (fake) g_object_set(fake.get(), "sync", static_cast<gboolean>(!unsynced), nullptr);
  return fake;
}

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* core = static_cast<GstMediaSession::Core*>(data);
  GstMediaSession::Core::Command command{GstMediaSession::Core::Kind::Eos};
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      core->Push(command);
      break;
    case GST_MESSAGE_ELEMENT:
      // A sound or picture stream without a decoder would otherwise just be
      // left out; one for subtitles or data does not matter.
      if (!gst_is_missing_plugin_message(message)) break;
      {
        const TGOwned<gchar, g_free> detail(gst_missing_plugin_message_get_installer_detail(message));
        if (!GstMediaPlatform::IsMediaDecoder(detail.get())) break;
      }
      {
        std::lock_guard lock(core->mutex);
        core->missingPlugin = true;
      }
      [[fallthrough]];
    case GST_MESSAGE_ERROR: {
      command.kind = GstMediaSession::Core::Kind::Error;
      {
        std::lock_guard lock(core->mutex);
        command.errorSeq = ++core->errorsPosted;
      }
      core->Push(command);
      break;
    }
    default:
      break;
  }
  // Everything is handled here; nothing piles up on the bus.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

GstFlowReturn OnNewPreroll(GstAppSink* sink, gpointer data) {
  static_cast<GstMediaSession::Core*>(data)->StoreFrame(TGstSamplePtr(gst_app_sink_pull_preroll(sink)));
  return GST_FLOW_OK;
}

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
  auto* core = static_cast<GstMediaSession::Core*>(data);
  ++core->rendered;
  core->StoreFrame(TGstSamplePtr(gst_app_sink_pull_sample(sink)));
  return GST_FLOW_OK;
}

// A flush (a flushing seek) on the renderer's input: every frame from before
// its end belongs to the old place.
GstPadProbeReturn OnRendererFlush(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
  if (type == GST_EVENT_FLUSH_START || type == GST_EVENT_FLUSH_STOP)
    static_cast<GstMediaSession::Core*>(data)->Flush(type == GST_EVENT_FLUSH_START);
  return GST_PAD_PROBE_OK;
}

}  // namespace

GstMediaSession::Core::~Core() { DestroyPipeline(); }

bool GstMediaSession::Core::Push(Command command) {
  {
    std::lock_guard lock(mutex);
    if (closeRequested) return false;
    // From now on the position reads the target until the seek has settled.
    // Set under the lock: the worker, which clears it, cannot have popped
    // the seek yet.
    if (command.kind == Kind::StartAt) seekTarget = command.position;
    queue.push_back(command);
  }
  wake.notify_all();
  return true;
}

bool GstMediaSession::Core::RequestClose() {
  {
    std::lock_guard lock(mutex);
    if (closeRequested) return false;
    closeRequested = true;
    // Nothing else will be confirmed once the session closes.
    queue.clear();
    queue.push_back({Kind::Close});
  }
  wake.notify_all();
  // StoreFrame checks closeRequested holding frameMutex: taking it here
  // means the notification cannot fall between its check and its wait.
  { std::lock_guard frameLock(frameMutex); }
  frameRead.notify_all();
  return true;
}

void GstMediaSession::Core::Emit(const TSessionEvent& event) {
  std::lock_guard lock(callbackMutex);
  if (callback) callback(event);
}

TGstPtr<GstElement> GstMediaSession::Core::RefPipeline() {
  std::lock_guard lock(mutex);
  return TGstPtr<GstElement>(pipeline ? GST_ELEMENT(gst_object_ref(pipeline)) : nullptr);
}

void GstMediaSession::Core::Run(std::shared_ptr<Core> core) {
  for (;;) {
    Command command;
    {
      std::unique_lock lock(core->mutex);
      core->wake.wait(lock, [&] { return !core->queue.empty(); });
      command = core->queue.front();
      core->queue.pop_front();
    }
    core->Execute(command);
    if (command.kind == Kind::Close) break;
  }
  {
    std::lock_guard lock(core->mutex);
    core->workerDone = true;
  }
  core->wake.notify_all();
}

bool GstMediaSession::Core::NextIsPause() {
  std::lock_guard lock(mutex);
  return !queue.empty() && queue.front().kind == Kind::Pause;
}

uint64_t GstMediaSession::Core::Errors() {
  std::lock_guard lock(mutex);
  return errorsPosted;
}

// The errors so far were reported as a failed confirmation: not again.
void GstMediaSession::Core::ConsumeErrors() {
  std::lock_guard lock(mutex);
  errorsReported = errorsPosted;
}

HRESULT GstMediaSession::Core::WaitSettled(uint64_t errorsBefore, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn r = gst_element_get_state(pipeline, &current, &pending, 20 * GST_MSECOND);
    if (Errors() != errorsBefore) return E_FAIL;
    if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL) return S_OK;
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    {
      std::lock_guard lock(mutex);
      if (closeRequested) return MF_E_SHUTDOWN;
    }
    if (std::chrono::steady_clock::now() > deadline) return E_FAIL;
  }
}

HRESULT GstMediaSession::Core::SetState(GstState state) {
  if (!pipeline) return MF_E_INVALIDREQUEST;
  const uint64_t before = Errors();
  if (state == GST_STATE_PLAYING) renderedAtPlay = rendered;
  if (gst_element_set_state(pipeline, state) == GST_STATE_CHANGE_FAILURE) return E_FAIL;
  return WaitSettled(before, SettleTimeoutMs);
}

// A pause that reaches the renderer while it is about to show the first
// frame of its play (the one it had prerolled) leaves it showing the frames
// that follow as they come, though the pipeline is paused: the movie runs on
// unseen, and the next play starts seconds ahead of the clock. The open's
// start, paused at once, hit exactly that. So the pause waits for that frame,
// which is due at once; bounded, as a frame late enough is dropped.
void GstMediaSession::Core::AwaitFirstFrameShown() {
  GstState current = GST_STATE_NULL;
  if (!pipeline || !renderer || Fps() <= 0) return;
  gst_element_get_state(pipeline, &current, nullptr, 0);
  if (current != GST_STATE_PLAYING) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FirstFrameWaitMs);
  while (rendered == renderedAtPlay && std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex);
      if (closeRequested) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void GstMediaSession::Core::Execute(const Command& command) {
  HRESULT hr = S_OK;
  uint32_t confirmation = MEError;
  switch (command.kind) {
    case Kind::Open:
      DoOpen();
      return;
    case Kind::Start:
      ended = false;
      hr = SetState(GST_STATE_PLAYING);
      if (SUCCEEDED(hr)) stopped = false;
      confirmation = MESessionStarted;
      break;
    case Kind::StartAt:
      hr = DoStartAt(command.position);
      confirmation = MESessionStarted;
      break;
    case Kind::Pause:
      AwaitFirstFrameShown();
      hr = SetState(GST_STATE_PAUSED);
      confirmation = MESessionPaused;
      break;
    case Kind::Stop:
      ended = false;
      hr = SetState(GST_STATE_READY);
      if (SUCCEEDED(hr)) stopped = true;
      confirmation = MESessionStopped;
      break;
    case Kind::Rate:
      DoRate(command.rate);
      return;
    case Kind::Eos:
      ended = true;
      Emit(MakeEvent(MEEndOfPresentation, S_OK));
      Emit(MakeEvent(MESessionEnded, S_OK));
      return;
    case Kind::Error: {
      bool fresh = false;
      {
        std::lock_guard lock(mutex);
        fresh = command.errorSeq > errorsReported;
        if (fresh) errorsReported = command.errorSeq;
      }
      if (fresh) Emit(MakeEvent(MEError, E_FAIL));
      return;
    }
    case Kind::Close:
      DestroyPipeline();
      Emit(MakeEvent(MESessionClosed, S_OK));
      return;
  }
  if (FAILED(hr)) ConsumeErrors();
  Emit(MakeEvent(confirmation, hr));
}

HRESULT GstMediaSession::Core::BuildPipeline(const std::string& file, bool convert) {
  TGstPtr<GstElement> playbin(gst_element_factory_make("playbin", nullptr));
  TGstPtr<GstElement> appsink(gst_element_factory_make("appsink", nullptr));
  TGstPtr<GstElement> audio = MakeAudioSink(options.Unsynced);
  if (!playbin || !appsink || !audio) return E_FAIL;
  {
    const TGstMiniPtr<GstCaps> caps(gst_caps_from_string(RendererCaps));
    g_object_set(appsink.get(), "caps", caps.get(), "sync", static_cast<gboolean>(!options.Unsynced),
                 "max-buffers", 1u, "drop", static_cast<gboolean>(!options.Unsynced), "enable-last-sample",
                 FALSE, nullptr);
    if (!options.Unsynced) g_object_set(appsink.get(), "qos", TRUE, "max-lateness", MaxLatenessNs, nullptr);
  }
  shortPicture = KeepShortVideoTracks(G_OBJECT(playbin.get()), file);
  renderer = appsink.get();
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = OnNewPreroll;
  callbacks.new_sample = OnNewSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink.get()), &callbacks, this, nullptr);
  {
    const TGstPtr<GstPad> pad(gst_element_get_static_pad(appsink.get(), "sink"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_FLUSH, OnRendererFlush, this, nullptr);
  }

  // The sinks belong to the bins they are added to from here on. In front
  // of the renderer: the converter, the fallback for decoder formats the
  // capture does not take (10-bit, 4:4:4); a test's delay.
  std::vector<GstElement*> front;
  if (options.FrameDelayMs > 0) {
    GstElement* delay = gst_element_factory_make("identity", nullptr);
    g_object_set(delay, "sleep-time", static_cast<guint>(options.FrameDelayMs) * 1000u, nullptr);
    front.push_back(delay);
  }
  if (convert) front.push_back(gst_element_factory_make("videoconvert", nullptr));
  GstElement* videoSink = appsink.release();
  if (!front.empty()) {
    GstElement* bin = gst_bin_new("renderer-bin");
    gst_bin_add(GST_BIN(bin), videoSink);
    GstElement* next = videoSink;
    for (auto it = front.rbegin(); it != front.rend(); ++it) {
      gst_bin_add(GST_BIN(bin), *it);
      gst_element_link(*it, next);
      next = *it;
    }
    const TGstPtr<GstPad> pad(gst_element_get_static_pad(next, "sink"));
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad.get()));
    videoSink = bin;
  }
  g_object_set(playbin.get(), "uri", file.c_str(), "flags",
               PlayFlagVideo | PlayFlagAudio | PlayFlagSoftVolume | PlayFlagNativeVideo, "video-sink",
               videoSink, "audio-sink", audio.release(), nullptr);
  const TGstPtr<GstBus> bus(gst_element_get_bus(playbin.get()));
  gst_bus_set_sync_handler(bus.get(), OnBusMessage, this, nullptr);

  std::lock_guard lock(mutex);
  pipeline = playbin.release();
  return S_OK;
}

void GstMediaSession::Core::DestroyPipeline() {
  TGstPtr<GstElement> old;
  {
    std::lock_guard lock(mutex);
    old.reset(pipeline);
    pipeline = nullptr;
  }
  renderer = nullptr;
  if (!old) return;
  prerolled = false;
  gst_element_set_state(old.get(), GST_STATE_NULL);
  const TGstPtr<GstBus> bus(gst_element_get_bus(old.get()));
  gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

void GstMediaSession::Core::DoOpen() {
  std::string file;
  TMediaInfo probed;
  {
    std::lock_guard lock(mutex);
    file = uri;
    probed = info;
  }
  HRESULT hr = E_FAIL;
  for (const bool convert : {false, true}) {
    hr = BuildPipeline(file, convert);
    if (FAILED(hr)) break;
    {
      std::lock_guard lock(mutex);
      missingPlugin = false;
    }
    hr = SetState(GST_STATE_PAUSED);
    ConsumeErrors();
    if (SUCCEEDED(hr) || hr == MF_E_SHUTDOWN) break;
    bool missing = false;
    {
      std::lock_guard lock(mutex);
      missing = missingPlugin;
    }
    if (missing) hr = MF_E_TOPO_CODEC_NOT_FOUND;
    DestroyPipeline();
    if (missing || !probed.HasVideo) break;
  }
  if (SUCCEEDED(hr) && shortPicture) {
    // A picture track of a frame or two ends long before the sound, and
    // playbin holds its end back: the renderer would wait for a frame that
    // never comes before it counts as paused. It need not wait for one.
    // (Set once playbin has set up its sinks, which sets the opposite.)
    g_object_set(renderer, "async", FALSE, nullptr);
  }
  if (SUCCEEDED(hr)) {
    gint64 ns = 0;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &ns) && ns > 0) duration = ns / 100;
    else duration = probed.Duration;
    uint32_t bits = MFSESSIONCAP_START | MFSESSIONCAP_PAUSE;
    const TGstMiniPtr<GstQuery> query(gst_query_new_seeking(GST_FORMAT_TIME));
    if (gst_element_query(pipeline, query.get())) {
      gboolean seekable = FALSE;
      gst_query_parse_seeking(query.get(), nullptr, &seekable, nullptr, nullptr);
      if (seekable) bits |= MFSESSIONCAP_SEEK | MFSESSIONCAP_RATE_FORWARD;
    }
    caps = bits;
    prerolled = true;
  }
  TSessionEvent event = MakeEvent(MESessionTopologyStatus, hr);
  event.HasTopologyStatus = true;
  event.TopologyStatus = MF_TOPOSTATUS_READY;
  Emit(event);
}

HRESULT GstMediaSession::Core::FlushingSeek(double seekRate, gint64 ns) {
  const uint64_t before = Errors();
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  if (!gst_element_seek(pipeline, seekRate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, ns, GST_SEEK_TYPE_NONE,
                        GST_CLOCK_TIME_NONE))
    return E_FAIL;
  return WaitSettled(before, SettleTimeoutMs);
}

HRESULT GstMediaSession::Core::DoStartAt(int64_t position) {
  if (!pipeline) return MF_E_INVALIDREQUEST;
  HRESULT hr = S_OK;
  GstState current = GST_STATE_NULL;
  gst_element_get_state(pipeline, &current, nullptr, 0);
  if (current < GST_STATE_PAUSED) hr = SetState(GST_STATE_PAUSED);
  // A seek at or past the last frame of a movie lands on that frame: past it
  // there is nothing to show, and the picture would stay on the old place.
  const double fps = Fps();
  const int64_t end = duration;
  if (fps > 0 && end > 0) {
    const auto halfFrame = static_cast<int64_t>(5'000'000.0 / fps);
    position = std::min(position, std::max<int64_t>(end - halfFrame, 0));
  }
  if (SUCCEEDED(hr)) hr = FlushingSeek(rate.load(), position * 100);
  seekTarget = -1;
  stopped = false;
  ended = false;
  // A seek while paused arrives as a start followed at once by a pause: stay
  // paused on the target frame, with nothing played in between.
  if (SUCCEEDED(hr) && !NextIsPause()) hr = SetState(GST_STATE_PLAYING);
  return hr;
}

void GstMediaSession::Core::DoRate(float newRate) {
  const float oldRate = rate;
  HRESULT hr = S_OK;
  GstState current = GST_STATE_NULL;
  if (pipeline) gst_element_get_state(pipeline, &current, nullptr, 0);
  if (pipeline && current >= GST_STATE_PAUSED) {
    // Without a flush where GStreamer can; otherwise a flushing seek in place.
    if (!gst_element_seek(pipeline, newRate, GST_FORMAT_TIME, GST_SEEK_FLAG_INSTANT_RATE_CHANGE,
                          GST_SEEK_TYPE_NONE, 0, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE)) {
      gint64 ns = 0;
      gst_element_query_position(pipeline, GST_FORMAT_TIME, &ns);
      hr = FlushingSeek(newRate, std::max<gint64>(ns, 0));
    }
  }
  if (SUCCEEDED(hr)) rate = newRate;
  else ConsumeErrors();
  TSessionEvent event = MakeEvent(MESessionRateChanged, hr);
  event.HasRate = true;
  event.Rate = SUCCEEDED(hr) ? newRate : oldRate;
  Emit(event);
}

double GstMediaSession::Core::Fps() {
  std::lock_guard lock(mutex);
  return info.HasVideo ? info.Fps : 0;
}

void GstMediaSession::Core::Flush(bool starts) {
  {
    std::lock_guard lock(frameMutex);
    flushing = starts;
    if (starts) ++flushes;
    latest = QImage();
    unread.clear();
  }
  frameRead.notify_all();  // a streaming thread waiting for the reader gives up its frame
}

void GstMediaSession::Core::StoreFrame(TGstSamplePtr sample) {
  if (!sample) return;
  uint64_t flushesBefore = 0;
  {
    std::lock_guard lock(frameMutex);
    if (flushing) return;
    flushesBefore = flushes;
  }
  // Converted here, on the streaming thread, with no lock held: the reader
  // is never kept waiting by a conversion.
  QImage picture = ConvertSample(sample.get());
  sample.reset();
  if (picture.isNull()) return;
  std::unique_lock lock(frameMutex);
  if (options.Unsynced) {
    // Every frame reaches the reader: wait while it is behind.
    frameRead.wait_for(lock, std::chrono::milliseconds(2000), [this] {
      std::lock_guard queueLock(mutex);
      return unread.size() < 4 || closeRequested || flushing;
    });
    if (!flushing && flushes == flushesBefore) unread.emplace_back(std::move(picture), ++sequence);
    return;
  }
  // A flush since the frame came in made it stale.
  if (flushing || flushes != flushesBefore) return;
  latest = std::move(picture);
  latestSequence = ++sequence;
}
