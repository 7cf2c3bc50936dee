/*
 * Finds video tracks whose media duration is under a fifth of the movie's. For each one it builds
 * a patch that rewrites the duration field of the track's mdhd in the file to the movie's length
 * in the track's own timescale. The movie box is read into memory once and walked through moov,
 * trak and mdia to its hdlr and mdhd. Each patch's file offset is the movie box's offset plus the
 * field's position in that buffer.
 */
#include "uMovieBoxReaders.h"

#include "uFileName.h"
#include "uMP4Boxes.h"
#include "uSphericalBoxes.h"

#include <algorithm>

namespace {

using namespace MP4;

// Timescale and duration of a movie or media header (mvhd, mdhd share the
// layout), and where the duration sits in data.
struct THeader {
  uint64_t timescale = 0;
  uint64_t duration = 0;
  // An offset into the whole movie box buffer, not into the payload, so adding the box's file
  // offset gives the byte in the file.
  size_t durationAt = 0;
  int durationBytes = 0;
};

bool ReadHeader(const std::vector<uint8_t>& data, const TBox& box, THeader& out) {
  if (box.payload + 4 > box.end) return false;
  const int version = data[box.payload];
  // version and flags, creation and modification times, timescale, duration
  const int times = version == 1 ? 8 : 4;
  // Version 0 puts the timescale at payload + 12 and a 4-byte duration at payload + 16. Version 1
  // puts them at payload + 20 and payload + 24, with an 8-byte duration.
  const size_t timescaleAt = box.payload + 4 + 2 * static_cast<size_t>(times);
  if (timescaleAt + 4 + static_cast<size_t>(times) > box.end) return false;
  out.timescale = ReadBig(&data[timescaleAt], 4);
  out.durationAt = timescaleAt + 4;
  out.durationBytes = times;
  out.duration = ReadBig(&data[out.durationAt], times);
  return true;
}

void StoreBig(uint64_t value, int bytes, std::vector<uint8_t>& out) {
  // Most significant byte first, matching ReadBig, so the patch is exactly as wide as the field it
  // replaces.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<TBytePatch> FindShortVideoTracks(const QString& fileName) {
  const TReadOnlyFile file(fileName);
  std::vector<uint8_t> moov;
  uint64_t moovAt = 0;
  if (!file.IsOpen() || !ReadMovieBox(TBoxBytes(file.Fd(), file.Size()), moov, moovAt)) return {};
  const std::vector<TBox> top = Children(moov, 0, moov.size());
  if (top.empty() || top[0].type != Fourcc("moov")) return {};
  const std::vector<TBox> movie = Children(moov, top[0].payload, top[0].end);
  const std::optional<TBox> mvhd = Child(movie, Fourcc("mvhd"));
  THeader movieHeader;
  if (!mvhd || !ReadHeader(moov, *mvhd, movieHeader) || movieHeader.timescale == 0 || movieHeader.duration == 0)
    return {};

  std::vector<TBytePatch> patches;
  for (const TBox& trak : movie) {
    if (trak.type != Fourcc("trak")) continue;
    const std::optional<TBox> mdia = Child(Children(moov, trak.payload, trak.end), Fourcc("mdia"));
    if (!mdia) continue;
    const std::vector<TBox> media = Children(moov, mdia->payload, mdia->end);
    const std::optional<TBox> hdlr = Child(media, Fourcc("hdlr"));
    const std::optional<TBox> mdhd = Child(media, Fourcc("mdhd"));
    // handler: version and flags, pre-defined, then its type
    if (!hdlr || !mdhd || hdlr->payload + 12 > hdlr->end) continue;
    if (ReadBig(&moov[hdlr->payload + 8], 4) != Fourcc("vide")) continue;
    THeader track;
    if (!ReadHeader(moov, *mdhd, track) || track.timescale == 0) continue;
    // The demuxer's own test, in its arithmetic: shorter than a fifth.
    const auto movieLength = static_cast<long double>(movieHeader.duration) * track.timescale;
    const auto trackLength = static_cast<long double>(track.duration) * movieHeader.timescale;
    if (trackLength * 10 / movieLength >= 2) continue;
    // The movie's length in the track's ticks: 36,000,000 / 1000 = 36000 in the example above.
    const long double full = movieLength / movieHeader.timescale;
    // The clamp keeps the value inside the field's width before it is cast and stored.
    const long double limit = track.durationBytes == 8 ? 9.0e18L : 4294967294.0L;
    TBytePatch patch;
    patch.Offset = moovAt + track.durationAt;
    StoreBig(static_cast<uint64_t>(std::min(full, limit)), track.durationBytes, patch.Bytes);
    patches.push_back(std::move(patch));
  }
  return patches;
}

TMovieBoxes ParseMovieBoxes(const QString& fileName) {
  return {ReadMovieMetadata(fileName), FindShortVideoTracks(fileName)};
}
