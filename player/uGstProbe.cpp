#include "uGstProbe.h"

#include "uGstOwned.h"
#include "uGstShortTracks.h"
#include "uMFStatus.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// A bound for a file that will not tell: a stuck source, a network share.
constexpr GstClockTime ProbeTimeout = 5 * GST_SECOND;

// Shared with the streaming threads.
struct TProbe {
  GstElement* pipeline = nullptr;
  std::mutex mutex;
  std::vector<TGstPtr<GstPad>> pads;  // the demuxer's streams
  TGstMiniPtr<GstCaps> single;         // the file's type, when it is no container
  std::atomic<bool> found{false};
};

void Found(TProbe& probe) {
  if (probe.found.exchange(true)) return;
  gst_element_post_message(probe.pipeline, gst_message_new_application(nullptr, gst_structure_new_empty("probe-done")));
}

// The streams' data is not wanted, only their caps: it is dropped before the
// sink, which then never waits for a frame, so the demuxer never stalls on a
// stream whose first data lies far into the file (a sparse subtitle track).
GstPadProbeReturn DropData(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

// A stream of the demuxer (or the file itself, when it is one stream).
void AddStream(TProbe& probe, GstPad* pad) {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (!sink) return;
  g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
  gst_bin_add(GST_BIN(probe.pipeline), sink);
  gst_element_sync_state_with_parent(sink);
  gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    DropData, nullptr, nullptr);
  const TGstPtr<GstPad> sinkPad(gst_element_get_static_pad(sink, "sink"));
  gst_pad_link(pad, sinkPad.get());
  std::lock_guard lock(probe.mutex);
  probe.pads.emplace_back(GST_PAD(gst_object_ref(pad)));
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer data) { AddStream(*static_cast<TProbe*>(data), pad); }

void OnNoMorePads(GstElement*, gpointer data) { Found(*static_cast<TProbe*>(data)); }

// The best demuxer for a container type; none for anything else.
GstElementFactory* FindDemuxer(GstCaps* caps) {
  GList* demuxers = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DEMUXER, GST_RANK_MARGINAL);
  GList* fitting = gst_element_factory_list_filter(demuxers, caps, GST_PAD_SINK, FALSE);
  fitting = g_list_sort(fitting, gst_plugin_feature_rank_compare_func);
  auto* best = fitting ? GST_ELEMENT_FACTORY(gst_object_ref(fitting->data)) : nullptr;
  gst_plugin_feature_list_free(fitting);
  gst_plugin_feature_list_free(demuxers);
  return best;
}

// Typefind's streaming thread: the file's type is known. The demuxer is
// plugged straight into the pipeline, not into a decodebin or parsebin:
// those hold back a new element's errors until its state change returns,
// and drop them when that succeeded, so a demuxer that refuses the file
// from its own thread in that window (a truncated MP4) would leave the
// probe waiting for streams that never come.
void OnHaveType(GstElement* typefind, guint, GstCaps* caps, gpointer data) {
  auto& probe = *static_cast<TProbe*>(data);
  const TGstPtr<GstPad> typeSrc(gst_element_get_static_pad(typefind, "src"));
  const TGOwned<GstElementFactory, gst_object_unref> factory(FindDemuxer(caps));
  if (!factory) {
    // One elementary stream, or no movie at all: the type tells.
    {
      std::lock_guard lock(probe.mutex);
      probe.single.reset(gst_caps_copy(caps));
    }
    Found(probe);
    return;
  }
  GstElement* demuxer = gst_element_factory_create(factory.get(), nullptr);
  if (!demuxer) return;
  g_signal_connect(demuxer, "pad-added", G_CALLBACK(OnPadAdded), &probe);
  g_signal_connect(demuxer, "no-more-pads", G_CALLBACK(OnNoMorePads), &probe);
  gst_bin_add(GST_BIN(probe.pipeline), demuxer);
  const TGstPtr<GstPad> demuxerSink(gst_element_get_static_pad(demuxer, "sink"));
  if (gst_pad_link(typeSrc.get(), demuxerSink.get()) != GST_PAD_LINK_OK) {
    GST_ELEMENT_ERROR(typefind, STREAM, DEMUX, (nullptr), ("the demuxer does not take the file"));
    return;
  }
  gst_element_sync_state_with_parent(demuxer);
}

// Whether a decoder playbin would take is installed for caps.
bool HasDecoder(GstCaps* caps) {
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_name(s, "video/x-raw") || gst_structure_has_name(s, "audio/x-raw")) return true;
  GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
  GList* fitting = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
  const bool found = fitting != nullptr;
  gst_plugin_feature_list_free(fitting);
  gst_plugin_feature_list_free(decoders);
  return found;
}

// A single picture (cover art, a still) is no picture track.
bool IsStill(const GstStructure* s) {
  if (!g_str_has_prefix(gst_structure_get_name(s), "image/")) return false;
  gint num = 0, den = 0;
  return !gst_structure_get_fraction(s, "framerate", &num, &den) || num <= 0 || den <= 0;
}

// Runs until every stream is known, or the file fails.
HRESULT WaitForStreams(GstBus* bus) {
  const TGstMiniPtr<GstMessage> message(gst_bus_timed_pop_filtered(
      bus, ProbeTimeout, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION)));
  if (!message) return E_TIMEOUT;
  return GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR ? MF_E_INVALID_FILE_FORMAT : S_OK;
}

}  // namespace

HRESULT ProbeMediaFile(const std::string& uri, TMediaInfo& info) {
  TProbe probe;
  const TGstPtr<GstElement> pipeline(gst_pipeline_new("probe"));
  GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, nullptr);
  GstElement* typefind = gst_element_factory_make("typefind", nullptr);
  if (!pipeline || !source || !typefind) {
    if (source) gst_object_unref(source);
    if (typefind) gst_object_unref(typefind);
    return E_FAIL;
  }
  probe.pipeline = pipeline.get();
  gst_bin_add_many(GST_BIN(pipeline.get()), source, typefind, nullptr);
  if (!gst_element_link(source, typefind)) return MF_E_INVALID_FILE_FORMAT;
  PatchShortVideoTracks(source, uri);
  g_signal_connect(typefind, "have-type", G_CALLBACK(OnHaveType), &probe);

  const TGstPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  HRESULT hr = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
                   ? MF_E_INVALID_FILE_FORMAT
                   : WaitForStreams(bus.get());

  TMediaInfo result;
  if (SUCCEEDED(hr)) {
    gint64 ns = 0;
    if (gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &ns) && ns > 0) result.Duration = ns / 100;
    std::vector<TGstMiniPtr<GstCaps>> streams;
    {
      std::lock_guard lock(probe.mutex);
      for (const TGstPtr<GstPad>& pad : probe.pads) streams.emplace_back(gst_pad_get_current_caps(pad.get()));
      if (probe.single) streams.emplace_back(gst_caps_ref(probe.single.get()));
    }
    for (const TGstMiniPtr<GstCaps>& caps : streams) {
      if (!caps || gst_caps_is_empty(caps.get())) continue;
      const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
      const bool audio = g_str_has_prefix(gst_structure_get_name(s), "audio/");
      const bool video = g_str_has_prefix(gst_structure_get_name(s), "video/") ||
                         (g_str_has_prefix(gst_structure_get_name(s), "image/") && !IsStill(s));
      // Only sound and pictures count; subtitle and data tracks are ignored.
      if (!audio && !video) continue;
      if (!HasDecoder(caps.get())) {
        hr = MF_E_TOPO_CODEC_NOT_FOUND;
        break;
      }
      if (audio) {
        result.HasAudio = true;
      } else if (!result.HasVideo) {
        result.HasVideo = true;
        gint width = 0, height = 0, num = 0, den = 0;
        if (gst_structure_get_int(s, "width", &width) && width > 0) result.Width = static_cast<uint32_t>(width);
        if (gst_structure_get_int(s, "height", &height) && height > 0) result.Height = static_cast<uint32_t>(height);
        if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0)
          result.Fps = static_cast<double>(num) / static_cast<double>(den);
      }
    }
  }
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  // The streaming threads have stopped: no callback can touch probe from here.
  probe.pads.clear();
  if (FAILED(hr)) return hr;
  if (!result.HasAudio && !result.HasVideo) return MF_E_INVALID_FILE_FORMAT;
  info = result;
  return S_OK;
}
