#include "uGstProbe.h"

#include "uGstOwned.h"
#include "uGstPlatform.h"
#include "uGstShortTracks.h"
#include "uMFStatus.h"

#include <gst/pbutils/missing-plugins.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// A bound for a file that will not tell: a stuck source, a network share.
constexpr GstClockTime ProbeTimeout = 5 * GST_SECOND;

// Shared with parsebin's streaming threads.
struct TProbe {
  GstElement* pipeline = nullptr;
  std::mutex mutex;
  std::vector<TGstPtr<GstPad>> pads;  // parsebin's streams
  std::atomic<bool> found{false};
};

// parsebin adds the pads of all streams at once, then lets the data flow:
// the first buffer (or the end, for a file without any) on any of them
// means every stream is known.
void Found(TProbe& probe) {
  if (probe.found.exchange(true)) return;
  gst_element_post_message(probe.pipeline, gst_message_new_application(nullptr, gst_structure_new_empty("probe-done")));
}

// The streams' data is not wanted, only their caps: it is dropped before the
// sink, which then never waits for a frame, so the demuxer never stalls on a
// stream whose first data lies far into the file (a sparse subtitle track).
GstPadProbeReturn OnStreamData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& probe = *static_cast<TProbe*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) Found(probe);
    return GST_PAD_PROBE_OK;
  }
  Found(probe);
  return GST_PAD_PROBE_DROP;
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
  auto* probe = static_cast<TProbe*>(data);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (!sink) return;
  g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
  gst_bin_add(GST_BIN(probe->pipeline), sink);
  gst_element_sync_state_with_parent(sink);
  gst_pad_add_probe(pad,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                 GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    OnStreamData, probe, nullptr);
  const TGstPtr<GstPad> sinkPad(gst_element_get_static_pad(sink, "sink"));
  gst_pad_link(pad, sinkPad.get());
  std::lock_guard lock(probe->mutex);
  probe->pads.emplace_back(GST_PAD(gst_object_ref(pad)));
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
  bool missingDecoder = false;
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(ProbeTimeout / GST_USECOND);
  for (;;) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return MF_E_INVALID_FILE_FORMAT;
    const TGstMiniPtr<GstMessage> message(gst_bus_timed_pop_filtered(
        bus, static_cast<GstClockTime>(left) * GST_USECOND,
        static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION |
                                    GST_MESSAGE_ELEMENT)));
    if (!message) return MF_E_INVALID_FILE_FORMAT;
    switch (GST_MESSAGE_TYPE(message.get())) {
      case GST_MESSAGE_APPLICATION:
      case GST_MESSAGE_EOS:
        return missingDecoder ? MF_E_TOPO_CODEC_NOT_FOUND : S_OK;
      case GST_MESSAGE_ERROR:
        return missingDecoder ? MF_E_TOPO_CODEC_NOT_FOUND : MF_E_INVALID_FILE_FORMAT;
      case GST_MESSAGE_ELEMENT:
        if (gst_is_missing_plugin_message(message.get())) {
          const TGOwned<gchar, g_free> detail(gst_missing_plugin_message_get_installer_detail(message.get()));
          missingDecoder = missingDecoder || GstMediaPlatform::IsMediaDecoder(detail.get());
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

HRESULT ProbeMediaFile(const std::string& uri, TMediaInfo& info) {
  TProbe probe;
  const TGstPtr<GstElement> pipeline(gst_pipeline_new("probe"));
  GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, nullptr);
  GstElement* parser = gst_element_factory_make("parsebin", nullptr);
  if (!pipeline || !source || !parser) {
    if (source) gst_object_unref(source);
    if (parser) gst_object_unref(parser);
    return E_FAIL;
  }
  probe.pipeline = pipeline.get();
  gst_bin_add_many(GST_BIN(pipeline.get()), source, parser, nullptr);
  if (!gst_element_link(source, parser)) return MF_E_INVALID_FILE_FORMAT;
  PatchShortVideoTracks(source, uri);
  g_signal_connect(parser, "pad-added", G_CALLBACK(OnPadAdded), &probe);

  const TGstPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  HRESULT hr = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
                   ? MF_E_INVALID_FILE_FORMAT
                   : WaitForStreams(bus.get());

  TMediaInfo result;
  if (SUCCEEDED(hr)) {
    gint64 ns = 0;
    if (gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &ns) && ns > 0) result.Duration = ns / 100;
    std::lock_guard lock(probe.mutex);
    for (const TGstPtr<GstPad>& pad : probe.pads) {
      const TGstMiniPtr<GstCaps> caps(gst_pad_get_current_caps(pad.get()));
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
  // The streaming thread has stopped: no callback can touch probe from here.
  probe.pads.clear();
  if (FAILED(hr)) return hr;
  if (!result.HasAudio && !result.HasVideo) return MF_E_INVALID_FILE_FORMAT;
  info = result;
  return S_OK;
}
