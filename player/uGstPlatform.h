#pragma once
// The media platform on GStreamer: one-time start, file probing with
// GstDiscoverer, and GstMediaSession objects.

#include "uMediaSession.h"

struct TGstOptions {
  // Sinks run unsynced and the renderer keeps every frame until it was
  // read: the decoding throughput, for benchmarks.
  bool Unsynced = false;
  // Tests only: every decoded frame waits this long on its way to the
  // renderer, as on a machine that cannot keep up with the movie.
  int FrameDelayMs = 0;
};

class GstMediaPlatform : public IMediaPlatform {
 public:
  explicit GstMediaPlatform(TGstOptions options = {}) : FOptions(options) {}
  HRESULT Startup() override;
  void Shutdown() override {}  // GStreamer cannot be started twice in a process: it stays up
  HRESULT ResolveSource(const std::string& url, TMediaInfo& info) override;
  std::unique_ptr<IMediaSession> CreateSession() override;

  // A file name or a URI as GStreamer wants it; empty when it is neither.
  static std::string ToUri(const std::string& url);

  // Whether a missing-plugin installer detail names a decoder for sound or
  // pictures; a missing one for subtitles or data leaves the movie playable.
  static bool IsMediaDecoder(const char* installerDetail);

 private:
  TGstOptions FOptions;
};
