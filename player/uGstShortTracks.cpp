#include "uGstShortTracks.h"

#include "uGstOwned.h"
#include "uMP4Boxes.h"

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

using namespace MP4;

// Timescale and duration of a movie or media header (mvhd, mdhd share the
// layout), and where the duration sits in data.
struct THeader {
  uint64_t timescale = 0;
  uint64_t duration = 0;
  size_t durationAt = 0;
  int durationBytes = 0;
};

bool ReadHeader(const std::vector<uint8_t>& data, const TBox& box, THeader& out) {
  if (box.payload + 4 > box.end) return false;
  const int version = data[box.payload];
  // version and flags, creation and modification times, timescale, duration
  const int times = version == 1 ? 8 : 4;
  const size_t timescaleAt = box.payload + 4 + 2 * static_cast<size_t>(times);
  if (timescaleAt + 4 + static_cast<size_t>(times) > box.end) return false;
  out.timescale = ReadBig(&data[timescaleAt], 4);
  out.durationAt = timescaleAt + 4;
  out.durationBytes = times;
  out.duration = ReadBig(&data[out.durationAt], times);
  return true;
}

void StoreBig(uint64_t value, int bytes, std::vector<uint8_t>& out) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

using TPatches = std::vector<TBytePatch>;

// Source pad, streaming or pulling thread: writes the patches into the bytes
// that pass.
GstPadProbeReturn PatchBuffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const TPatches& patches = **static_cast<std::shared_ptr<const TPatches>*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!buffer || GST_BUFFER_OFFSET(buffer) == GST_BUFFER_OFFSET_NONE) return GST_PAD_PROBE_OK;
  const uint64_t begin = GST_BUFFER_OFFSET(buffer);
  const uint64_t end = begin + gst_buffer_get_size(buffer);
  for (const TBytePatch& patch : patches) {
    const uint64_t from = std::max(begin, patch.Offset);
    const uint64_t to = std::min(end, patch.Offset + patch.Bytes.size());
    if (from >= to) continue;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    gst_buffer_fill(buffer, from - begin, patch.Bytes.data() + (from - patch.Offset), to - from);
  }
  return GST_PAD_PROBE_OK;
}

void DeletePatches(gpointer data) { delete static_cast<std::shared_ptr<const TPatches>*>(data); }

void OnSourceSetup(GObject*, GstElement* source, gpointer data) {
  const TGstPtr<GstPad> pad(gst_element_get_static_pad(source, "src"));
  if (!pad) return;
  const auto& patches = *static_cast<std::shared_ptr<const TPatches>*>(data);
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, PatchBuffer, new std::shared_ptr<const TPatches>(patches),
                    DeletePatches);
}

void DeleteClosurePatches(gpointer data, GClosure*) { DeletePatches(data); }

}  // namespace

std::vector<TBytePatch> FindShortVideoTracks(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  std::vector<uint8_t> moov;
  uint64_t moovAt = 0;
  if (!file || !ReadMovieBox(file, moov, moovAt)) return {};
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
    const long double full = movieLength / movieHeader.timescale;
    const long double limit = track.durationBytes == 8 ? 9.0e18L : 4294967294.0L;
    TBytePatch patch;
    patch.Offset = moovAt + track.durationAt;
    StoreBig(static_cast<uint64_t>(std::min(full, limit)), track.durationBytes, patch.Bytes);
    patches.push_back(std::move(patch));
  }
  return patches;
}

namespace {

std::shared_ptr<const TPatches> PatchesFor(const std::string& uri) {
  const TGOwned<gchar, g_free> fileName(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!fileName) return nullptr;
  auto patches = std::make_shared<const TPatches>(FindShortVideoTracks(fileName.get()));
  return patches->empty() ? nullptr : patches;
}

}  // namespace

bool KeepShortVideoTracks(GObject* owner, const std::string& uri) {
  auto patches = PatchesFor(uri);
  if (!patches) return false;
  g_signal_connect_data(owner, "source-setup", G_CALLBACK(OnSourceSetup),
                        new std::shared_ptr<const TPatches>(std::move(patches)), DeleteClosurePatches,
                        static_cast<GConnectFlags>(0));
  return true;
}

bool PatchShortVideoTracks(GstElement* source, const std::string& uri) {
  const auto patches = PatchesFor(uri);
  if (!patches) return false;
  OnSourceSetup(nullptr, source, const_cast<std::shared_ptr<const TPatches>*>(&patches));
  return true;
}
