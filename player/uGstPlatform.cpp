/*
 * Starts GStreamer, turns file names into URIs and probes a source for its sound and picture
 * tracks, duration, size and frame rate. ResolveSource runs the quick probe first and falls back
 * to the discoverer only when a video track reports no frame rate; a successful discover replaces
 * the probe's result wholly, while the probe's status is returned. A missing decoder for sound or
 * pictures fails a file; other missing plugins do not.
 */
#include "uGstPlatform.h"

#include "uGstMediaSession.h"
#include "uGstOwned.h"
#include "uGstProbe.h"
#include "uGstShortTracks.h"
#include "uMFStatus.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

namespace {

constexpr GstClockTime DiscoverTimeout = 5 * GST_SECOND;

// The full probe: decodes the first frames of every stream. Only for what the
// container does not tell (a picture track of one frame has no frame rate
// but the one its decoder reads from the stream).
HRESULT Discover(const std::string& uri, TMediaInfo& info) {
  GError* error = nullptr;
  const TGOwned<GstDiscoverer, g_object_unref> discoverer(gst_discoverer_new(DiscoverTimeout, &error));
  // An error can come with or without a discoverer; it is freed, and only the pointer decides.
  if (error) g_error_free(error);
  if (!discoverer) return E_FAIL;

  KeepShortVideoTracks(G_OBJECT(discoverer.get()), uri);
  error = nullptr;
  const TGOwned<GstDiscovererInfo, g_object_unref> owned(
      gst_discoverer_discover_uri(discoverer.get(), uri.c_str(), &error));
  if (error) g_error_free(error);
  if (!owned) return MF_E_INVALID_FILE_FORMAT;
  GstDiscovererInfo* const found = owned.get();

  switch (gst_discoverer_info_get_result(found)) {
    case GST_DISCOVERER_OK:
      break;
    case GST_DISCOVERER_MISSING_PLUGINS: {
      const gchar** details = gst_discoverer_info_get_missing_elements_installer_details(found);
      // With only other plugins missing, the file still counts as found.
      for (const gchar** d = details; d && *d; ++d)
        if (GstMediaPlatform::IsMediaDecoder(*d)) return MF_E_TOPO_CODEC_NOT_FOUND;
      break;
    }
    default:
      return MF_E_INVALID_FILE_FORMAT;
  }

  TMediaInfo result;
  const GstClockTime duration = gst_discoverer_info_get_duration(found);
  // Nanoseconds to 100 ns units: 2 000 000 000 ns becomes 20 000 000.
  if (GST_CLOCK_TIME_IS_VALID(duration)) result.Duration = static_cast<int64_t>(duration / 100);

  // Only sound and pictures count; subtitle and data tracks are ignored.
  GList* audio = gst_discoverer_info_get_audio_streams(found);
  result.HasAudio = audio != nullptr;
  gst_discoverer_stream_info_list_free(audio);

  GList* video = gst_discoverer_info_get_video_streams(found);
  for (GList* item = video; item; item = item->next) {
    auto* stream = GST_DISCOVERER_VIDEO_INFO(item->data);
    // Single images are skipped; the first real video stream gives size and rate, and the loop
    // stops there.
    if (gst_discoverer_video_info_is_image(stream)) continue;
    result.HasVideo = true;
    result.Width = gst_discoverer_video_info_get_width(stream);
    result.Height = gst_discoverer_video_info_get_height(stream);
    const guint num = gst_discoverer_video_info_get_framerate_num(stream);
    const guint den = gst_discoverer_video_info_get_framerate_denom(stream);
    // A rate of 30000/1001 gives about 29.97; a zero part leaves Fps as it was.
    if (num > 0 && den > 0) result.Fps = static_cast<double>(num) / static_cast<double>(den);
    break;
  }
  gst_discoverer_stream_info_list_free(video);

  if (!result.HasAudio && !result.HasVideo) return MF_E_INVALID_FILE_FORMAT;
  info = result;
  return S_OK;
}

}  // namespace

HRESULT GstMediaPlatform::Startup() {
  GError* error = nullptr;
  // gst_init_check is safe to call again once GStreamer is up.
  if (!gst_init_check(nullptr, nullptr, &error)) {
    if (error) g_error_free(error);
    return E_FAIL;
  }
  return S_OK;
}

std::string GstMediaPlatform::ToUri(const std::string& url) {
  if (url.empty()) return {};
  // A valid URI passes through; anything else is taken as a file name, and a relative one becomes
  // an absolute file URI.
  if (gst_uri_is_valid(url.c_str())) return url;
  GError* error = nullptr;
  const TGOwned<gchar, g_free> uri(gst_filename_to_uri(url.c_str(), &error));
  if (error) g_error_free(error);
  return uri ? std::string(uri.get()) : std::string();
}

bool GstMediaPlatform::IsMediaDecoder(const char* installerDetail) {
  if (!installerDetail) return false;
  const std::string detail(installerDetail);
  for (const char* kind : {"|decoder-video/", "|decoder-audio/", "|decoder-image/"})
    if (detail.find(kind) != std::string::npos) return true;
  return false;
}

HRESULT GstMediaPlatform::ResolveSource(const std::string& url, TMediaInfo& info) {
  const std::string uri = ToUri(url);
  if (uri.empty()) return MF_E_INVALID_FILE_FORMAT;
  const HRESULT hr = ProbeMediaFile(uri, info);
  // Only a video track without a frame rate pays for the full decode; a failed discover keeps the
  // probe's result.
  if (SUCCEEDED(hr) && info.HasVideo && info.Fps <= 0) {
    TMediaInfo decoded;
    if (SUCCEEDED(Discover(uri, decoded))) info = decoded;
  }
  return hr;
}

std::unique_ptr<IMediaSession> GstMediaPlatform::CreateSession() {
  return std::make_unique<GstMediaSession>(FOptions);
}
