#include "uGstPlatform.h"

#include "uGstMediaSession.h"
#include "uGstOwned.h"
#include "uGstProbe.h"
#include "uMFStatus.h"

#include <gst/gst.h>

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
  return ProbeMediaFile(uri, info);
}

std::unique_ptr<IMediaSession> GstMediaPlatform::CreateSession() {
  return std::make_unique<GstMediaSession>(FOptions);
}
