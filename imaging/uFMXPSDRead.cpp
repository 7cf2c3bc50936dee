// The composite image of a PSD or PSB file, read from the file in bands of
// rows with bounded buffers. Raw and PackBits rows are found through the
// byte-count table, so bands decode on every core; zip data is one stream
// (or one per channel) and is inflated row by row on the caller's thread.
#include "uFMXPSD.h"
#include "uFMXPSDHeader.h"
#include "uFMXPSDRows.h"
#include "uParallelRows.h"
#include "uReadFailure.h"
#include "uRowSkip.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

namespace {

constexpr int kMaxRoles = 5;              // C, M, Y, K and alpha
constexpr uint64_t kBandBytes = 2 << 20;  // file bytes (or raw row bytes) a band takes at most
constexpr int64_t kBandRows = 4096;       // and rows, for very narrow pictures
// Deflate makes at most 1032 bytes of 1: less data than that cannot fill the picture.
constexpr uint64_t kZipBestRatio = 1032;

struct TBand {
  int64_t Y0 = 0, Y1 = 0;
  uint64_t Offset[kMaxRoles] = {};  // where each channel's first row starts
};

// The picture being read and what every band needs to know.
struct TComposite {
  const TByteSource& Source;
  TPSDLayout Layout;
  int Channels = 0;  // the channels read: up to the last one with a role
  TPSDRole Roles[kMaxRoles] = {};
  uint64_t RowLength = 0;
  uint64_t RowCap = 0;         // packed bytes of one row taken at most
  std::vector<uint8_t> Table;  // PackBits byte counts of the channels read
  QImage* Image = nullptr;
  int64_t Step = 1;  // rows 0, Step, 2 Step ... are read, into rows 0, 1, 2 ...

  bool Kept(int64_t y) const { return y % Step == 0; }
  uint8_t* Row(int64_t y) const { return Image->scanLine(int(y / Step)); }

  uint64_t Count(int c, int64_t y) const {
    if (Layout.Compression == PSDRaw) return RowLength;
    const uint8_t* p = Table.data() + (uint64_t(c) * uint64_t(Layout.Height) + uint64_t(y)) * Layout.CountSize();
    return Layout.Version == 2 ? GetBE32(p) : GetBE16(p);
  }
};

// A channel row as found in the file, before decoding.
using TRowOp = std::function<void(int c, int64_t y, const uint8_t* bytes, size_t produced)>;

// Bands of rows in file order: each takes at most kBandBytes of packed data
// (a single row may take more) and of raw rows.
std::vector<TBand> PlanBands(const TComposite& p) {
  const int64_t height = p.Layout.Height;
  TBand band;
  band.Offset[0] =
      p.Layout.DataStart +
      (p.Layout.Compression == PSDPackBits ? uint64_t(p.Layout.Channels) * uint64_t(height) * p.Layout.CountSize() : 0);
  for (int c = 1; c < p.Channels; ++c) {
    band.Offset[c] = band.Offset[c - 1];
    for (int64_t y = 0; y < height; ++y) band.Offset[c] += p.Count(c - 1, y);
  }
  const uint64_t rawRow = p.RowLength * uint64_t(p.Channels);
  std::vector<TBand> bands;
  uint64_t offset[kMaxRoles];
  std::copy(std::begin(band.Offset), std::end(band.Offset), offset);
  for (int64_t y = 0; y < height;) {
    band.Y0 = y;
    std::copy(offset, offset + kMaxRoles, band.Offset);
    uint64_t bytes = 0, raw = 0;
    for (; y < height; ++y) {
      uint64_t rowBytes = 0;
      for (int c = 0; c < p.Channels; ++c) rowBytes += std::min(p.Count(c, y), p.RowCap);
      if (y > band.Y0 && (bytes + rowBytes > kBandBytes || raw + rawRow > kBandBytes || y - band.Y0 == kBandRows))
        break;
      bytes += rowBytes;
      raw += rawRow;
      for (int c = 0; c < p.Channels; ++c) offset[c] += p.Count(c, y);
    }
    band.Y1 = y;
    bands.push_back(band);
  }
  return bands;
}

// One thread's buffers for reading bands.
class TBandReader {
 public:
  explicit TBandReader(const TComposite& p) : P(p), FRow(p.RowLength) {}

  // Calls op for every channel row of the band, rows in order, channels in
  // order within a row.
  void Read(const TBand& band, const TRowOp& op) {
    const uint64_t fileSize = P.Source.Size();
    const auto rows = size_t(band.Y1 - band.Y0);
    FSpans.assign(rows * size_t(P.Channels), {});
    // Gather each channel's rows into the buffer; rows follow each other in
    // the file unless a count was cut to RowCap.
    size_t total = 0;
    for (int c = 0; c < P.Channels; ++c) {
      uint64_t offset = band.Offset[c];
      for (size_t i = 0; i < rows; ++i) {
        const uint64_t count = P.Count(c, band.Y0 + int64_t(i));
        const bool kept = P.Kept(band.Y0 + int64_t(i));
        const uint64_t take = kept && offset < fileSize ? std::min({count, P.RowCap, fileSize - offset}) : 0;
        FSpans[i * size_t(P.Channels) + size_t(c)] = {offset, total, size_t(take)};
        total += take;
        offset += count;
      }
    }
    if (FBuffer.size() < total) FBuffer.resize(total);
    // One read per run of adjacent spans.
    for (size_t i = 0; i < FSpans.size();) {
      const TSpan first = SpanInFileOrder(i);
      uint64_t end = first.File + first.Length;
      size_t length = first.Length, j = i + 1;
      for (; j < FSpans.size(); ++j) {
        const TSpan next = SpanInFileOrder(j);
        if (next.File != end || next.Buffer != first.Buffer + length) break;
        end += next.Length;
        length += next.Length;
      }
      i = j;
      if (length == 0) continue;
      const size_t got = P.Source.ReadAt(first.File, FBuffer.data() + first.Buffer, length);
      std::memset(FBuffer.data() + first.Buffer + got, 0, length - got);  // a file that shrank meanwhile
    }
    for (size_t i = 0; i < rows; ++i)
      for (int c = 0; c < P.Channels && P.Kept(band.Y0 + int64_t(i)); ++c) {
        const TSpan& span = FSpans[i * size_t(P.Channels) + size_t(c)];
        const uint8_t* bytes = FBuffer.data() + span.Buffer;
        size_t produced = span.Length;
        if (P.Layout.Compression == PSDPackBits) {
          produced = PackBitsDecode(bytes, span.Length, FRow.data(), FRow.size());
          bytes = FRow.data();
        }
        op(c, band.Y0 + int64_t(i), bytes, produced);
      }
  }

 private:
  struct TSpan {
    uint64_t File = 0;
    size_t Buffer = 0, Length = 0;
  };
  // Spans by channel, then row: the order in which the file holds them.
  TSpan SpanInFileOrder(size_t k) const {
    const size_t rows = FSpans.size() / size_t(P.Channels);
    return FSpans[(k % rows) * size_t(P.Channels) + k / rows];
  }

  const TComposite& P;
  std::vector<TSpan> FSpans;
  std::vector<uint8_t> FBuffer;
  std::vector<uint8_t> FRow;
};

// Runs work(thread's reader, band index) for every band on up to threads
// threads; false when a thread could not get its buffers.
bool ForEachBand(const TComposite& p, size_t bands,
                 const std::function<void(TBandReader&, size_t band, int thread)>& work, int threads) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  RunWorkers(threads, [&](int thread) {
    try {
      TBandReader reader(p);
      for (size_t b; !failed && (b = next++) < bands;) work(reader, b, thread);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  return !failed;
}

int ThreadCount(size_t bands) { return int(std::min<size_t>(size_t(ReaderThreads()), bands)); }

void FillWhite(QImage& image, int64_t y) {
  std::fill_n(reinterpret_cast<uint32_t*>(image.scanLine(int(y))), image.width(), 0xFFFFFFFFu);
}

// Raw and PackBits rows: a light pass for 32-bit samples, then the pixels.
bool ReadBands(TComposite& p, std::optional<THDRToneSteps>& tone) {
  const std::vector<TBand> bands = PlanBands(p);
  const int threads = ThreadCount(bands.size());
  const int width = int(p.Layout.Width);
  if (p.Layout.Depth == 32) {
    std::vector<TPSDLightSums> sums(bands.size());  // added in band order: the same scale on any machine
    const bool read = ForEachBand(
        p, bands.size(),
        [&](TBandReader& reader, size_t b, int) {
          reader.Read(bands[b], [&](int c, int64_t, const uint8_t* bytes, size_t produced) {
            sums[b].Add(p.Roles[c], bytes, produced, width);
          });
        },
        threads);
    if (!read) return false;
    TPSDLightSums total;
    for (const TPSDLightSums& s : sums) total += s;
    tone.emplace(total.Tone(p.Layout.Width, p.Image->height()));
  }
  std::vector<std::optional<TPSDRowStore>> stores(static_cast<size_t>(threads));
  for (auto& store : stores) store.emplace(p.Layout, tone ? &*tone : nullptr);
  return ForEachBand(
      p, bands.size(),
      [&](TBandReader& reader, size_t b, int thread) {
        TPSDRowStore& store = *stores[size_t(thread)];
        reader.Read(bands[b], [&](int c, int64_t y, const uint8_t* bytes, size_t produced) {
          if (c == 0) FillWhite(*p.Image, y / p.Step);  // what the data does not reach stays white
          store.Store(p.Roles[c], bytes, produced, p.Row(y));
        });
      },
      threads);
}

// Zip rows in file order. False for a corrupt stream, or one that holds
// more than all the channels' rows.
bool InflateRows(const TComposite& p, const TRowOp& op) {
  TPSDInflater inflater(p.Source, p.Layout.DataStart, size_t(p.RowLength));
  std::vector<uint8_t> row(p.RowLength), scratch(p.RowLength);
  const bool predicted = p.Layout.Compression == PSDZipPredicted;
  for (int c = 0; c < p.Channels; ++c)
    for (int64_t y = 0; y < p.Layout.Height; ++y) {
      size_t produced = 0;
      switch (inflater.Next(row.data(), produced)) {
        case TPSDInflater::Broken:
          return false;
        case TPSDInflater::End:
          return true;  // what the data does not reach stays white
        case TPSDInflater::Row:
          break;
      }
      if (predicted) {
        if (produced == row.size())
          PSDUndoPrediction(row.data(), row.size(), p.Layout.Depth, int(p.Layout.Width), scratch.data());
        else if (p.Layout.Depth == 32)
          produced = 0;  // byte planes cut short: no sample is whole
        else
          PSDUndoPrediction(row.data(), produced, p.Layout.Depth, int(p.Layout.Width), scratch.data());
      }
      op(c, y, row.data(), produced);
    }
  // A bomb: data beyond the picture's rows is refused, not inflated.
  return p.Channels < p.Layout.Channels || !inflater.HasMore();
}

bool ReadZip(TComposite& p, std::optional<THDRToneSteps>& tone) {
  const int width = int(p.Layout.Width);
  if (p.Layout.Depth == 32) {
    TPSDLightSums sums;
    if (!InflateRows(p, [&](int c, int64_t y, const uint8_t* bytes, size_t produced) {
          if (p.Kept(y)) sums.Add(p.Roles[c], bytes, produced, width);
        }))
      return false;
    tone.emplace(sums.Tone(p.Layout.Width, p.Image->height()));
  }
  TPSDRowStore store(p.Layout, tone ? &*tone : nullptr);
  int64_t whiteRows = 0;
  const bool read = InflateRows(p, [&](int c, int64_t y, const uint8_t* bytes, size_t produced) {
    if (!p.Kept(y)) return;
    if (c == 0) FillWhite(*p.Image, whiteRows++);
    store.Store(p.Roles[c], bytes, produced, p.Row(y));
  });
  for (; whiteRows < p.Image->height(); ++whiteRows) FillWhite(*p.Image, whiteRows);
  return read;
}

}  // namespace

bool DecodePSD(const TByteSource& source, QImage& picture, int64_t maxPixels, TRowSkip* skip) {
  TComposite p{source, {}, 0, {}, 0, 0, {}, nullptr};
  TPSDLayout& layout = p.Layout;
  if (!ReadPSDLayout(source, layout)) return false;
  if (!PictureSizeAllowed(layout.Width, layout.Height, maxPixels)) return false;
  if (layout.Version == 2 && (layout.Width > kPSBMaxSide || layout.Height > kPSBMaxSide))
    return NoteTooLarge(uint64_t(layout.Width) * uint64_t(layout.Height) * 4, uint64_t(kMaxPixels) * 4);
  if (skip) p.Step = skip->Choose(layout.Width, layout.Height);
  for (int c = 0; c < std::min<int>(layout.Channels, kMaxRoles); ++c) {
    p.Roles[c] = PSDChannelRole(layout.Mode, c);
    if (p.Roles[c] != TPSDRole::None) p.Channels = c + 1;
  }
  p.RowLength = layout.RowLength();
  // PackBits needs about 2 bytes a row byte at worst; a count far beyond that
  // is no real row, and is not read in full.
  p.RowCap = 2 * p.RowLength + 65536;

  // The least the file must hold before the picture is allocated: raw rows
  // in full; packed rows their byte-count table (one count per row of every
  // channel) and, at PackBits' best of 128 bytes from 2, one byte for every
  // 64 of the channels read; zip data at deflate's best ratio. Data that ends
  // later leaves the rest white.
  const uint64_t remaining = source.Size() - layout.DataStart;
  const uint64_t channelBytes = uint64_t(p.Channels) * uint64_t(layout.Height) * p.RowLength;
  const uint64_t tableBytes = uint64_t(layout.Channels) * uint64_t(layout.Height) * layout.CountSize();
  uint64_t least = channelBytes;
  if (layout.Compression == PSDPackBits) least = tableBytes + (channelBytes + 63) / 64;
  if (layout.Compression >= PSDZip) least = (channelBytes + kZipBestRatio - 1) / kZipBestRatio;
  if (least > remaining) return NoteDamaged(kPlacePixels);

  QImage image;
  std::optional<THDRToneSteps> tone;
  try {
    if (layout.Compression == PSDPackBits) {
      p.Table.resize(size_t(p.Channels) * size_t(layout.Height) * layout.CountSize());
      if (source.ReadAt(layout.DataStart, p.Table.data(), p.Table.size()) != p.Table.size())
        return NoteDamaged(kPlacePixels);
    }
    image = NewPicture(int(layout.Width), int((layout.Height + p.Step - 1) / p.Step));
    p.Image = &image;
    const bool read = layout.Compression >= PSDZip ? ReadZip(p, tone) : ReadBands(p, tone);
    if (!read) return NoteDamaged(kPlacePixels);
  } catch (const std::bad_alloc&) {
    return NoteReadFailure({TReadFailureKind::OutOfMemory});
  }
  picture = std::move(image);
  return true;
}
