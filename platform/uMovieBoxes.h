#pragma once
// What a movie's boxes say that GStreamer does not: its spherical-video
// tags, and the patches that keep its short video tracks (uGstShortTracks.h).
// Our own box readers run in the decoding helper, which reads the file's
// descriptor confined; the viewer and its player ask through the reader set
// here and parse no box themselves. Any thread.

#include "uPanoMetadata.h"

#include <cstdint>
#include <string>
#include <vector>

struct TBytePatch {
  uint64_t Offset = 0;  // in the file
  std::vector<uint8_t> Bytes;
};

struct TMovieBoxes {
  TPanoMetadata Metadata;               // empty (mono, the whole sphere) without tags
  std::vector<TBytePatch> ShortTracks;  // none for a file without short video tracks
};

// Reads the boxes of the file named by these bytes; nothing when it cannot.
using TMovieBoxReader = TMovieBoxes (*)(const std::string& nameBytes);
// Set once, before any movie is opened; none: no tags and no patches.
void SetMovieBoxReader(TMovieBoxReader reader);
TMovieBoxes ReadMovieBoxes(const std::string& nameBytes);
