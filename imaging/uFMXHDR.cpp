#include "uFMXHDR.h"

#include "uFMXHDRScan.h"
#include "uFMXHDRTone.h"
#include "uRowSkip.h"
#include "uFileFormats.h"
#include "uParallelRows.h"
#include "uReadFailure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Header lines are kept up to this length; the rest of a longer line is
// read past (no line that matters is that long).
constexpr size_t kMaxLine = 4096;

int64_t ParseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Radiance writes the decimal point as '.', whatever the locale. ImageMagick
// writes the encoding exponent (0.45455) where Radiance has the display
// gamma (2.2): a value below 1 stands for its reciprocal.
bool ParseGamma(std::string_view text, double& gamma) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  gamma = kHDRGamma;
  if (text.empty()) return true;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (std::isfinite(value) && value > 0) gamma = value < 1 ? 1 / value : value;  // 0, negative, infinite: as if absent
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string_view::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// The next line without its line feed (and a carriage return before it),
// at most kMaxLine bytes of it. False when the data ends before a line feed.
bool ReadLine(TByteCursor& cache, std::string& line) {
  line.clear();
  for (;;) {
    if (cache.Fetch(kMaxLine) == 0) return false;
    const auto* start = reinterpret_cast<const char*>(cache.Data());
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', cache.Available()));
    const size_t n = feed ? size_t(feed - start) : cache.Available();
    line.append(start, std::min(n, kMaxLine - std::min(kMaxLine, line.size())));
    cache.Advance(feed ? n + 1 : n);
    if (feed) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// One axis of the resolution line: "-Y", "+Y", "-X" or "+X".
bool ParseAxis(std::string_view field, char& axis, bool& decreasing) {
  if (field.size() != 2 || (field[0] != '-' && field[0] != '+') || (field[1] != 'X' && field[1] != 'Y')) return false;
  axis = field[1];
  decreasing = field[0] == '-';
  return true;
}

// Single spaces between four fields, such as "-Y 512 +X 1024".
bool ParseResolution(std::string_view line, THDRHeader& header) {
  const std::vector<std::string_view> fields = Split(line, ' ');
  char first = 0, second = 0;
  bool firstDecreasing = false, secondDecreasing = false;
  if (fields.size() < 4 || !ParseAxis(fields[0], first, firstDecreasing) ||
      !ParseAxis(fields[2], second, secondDecreasing) || first == second)
    return false;
  header.ColumnScan = first == 'X';
  header.XDecreasing = header.ColumnScan ? firstDecreasing : secondDecreasing;
  header.YDecreasing = header.ColumnScan ? secondDecreasing : firstDecreasing;
  header.Width = ParseInteger(header.ColumnScan ? fields[1] : fields[3]);
  header.Height = ParseInteger(header.ColumnScan ? fields[3] : fields[1]);
  return true;
}

// The picture's words, taken once from the image: the passes that run on
// several threads touch the words, never the QImage.
struct TWords {
  uint32_t* Base;
  ptrdiff_t Pitch;  // in words
  int Width, Height;

  explicit TWords(QImage& image)
      : Base(reinterpret_cast<uint32_t*>(image.bits())), Pitch(image.bytesPerLine() / 4), Width(image.width()),
        Height(image.height()) {}
  uint32_t* Row(int y) const { return Base + y * Pitch; }
};

// Where the pixels of one scanline lie in the picture: from First, Step
// words apart; First is null for a row that is not kept.
struct TScanPlace {
  uint32_t* First;
  ptrdiff_t Step;
};

// Scanlines that are rows keep every rowStep-th row of the picture.
TScanPlace PlaceOf(const THDRHeader& header, const TWords& words, int scanline, int64_t rowStep = 1) {
  const int width = words.Width, height = words.Height;
  if (!header.ColumnScan) {
    const int64_t y = header.YDecreasing ? scanline : header.Height - 1 - scanline;
    if (y % rowStep != 0) return {nullptr, 0};
    return {words.Row(int(y / rowStep)) + (header.XDecreasing ? width - 1 : 0), header.XDecreasing ? -1 : 1};
  }
  const int x = header.XDecreasing ? width - 1 - scanline : scanline;
  return {words.Row(header.YDecreasing ? 0 : height - 1) + x, header.YDecreasing ? words.Pitch : -words.Pitch};
}

// HDRChannelValue(m, e) is m times the power of e: the powers looked up here
// once give the same doubles without a call per channel.
struct TPowers {
  double Of[256];
  TPowers() {
    for (int e = 0; e < 256; ++e) Of[e] = HDRChannelValue(1, uint8_t(e));
  }
};

inline double WordLuminance(uint32_t v, const TPowers& powers) {
  const double f = powers.Of[v >> 24];
  return HDRLuminance(double(uint8_t(v >> 16)) * f, double(uint8_t(v >> 8)) * f, double(uint8_t(v)) * f);
}

void ToneMapRows(const TWords& words, const THDRToneTable& table, int begin, int end) {
  const int width = words.Width;
  for (int y = begin; y < end; ++y) {
    uint32_t* row = words.Row(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = row[x];
      const uint8_t* t = table.ForExponent(uint8_t(v >> 24));
      row[x] = uint32_t(t[v & 0xFF]) | uint32_t(t[v >> 8 & 0xFF]) << 8 | uint32_t(t[v >> 16 & 0xFF]) << 16 |
               0xFF000000u;
    }
  }
}

}  // namespace

bool ReadHDRHeader(TByteCursor& cache, THDRHeader& header) {
  // Lines up to the first empty one, then the resolution line; each ends in
  // a line feed, or a carriage return and a line feed.
  std::string line;
  if (!ReadLine(cache, line) || (line != "#?RADIANCE" && line != "#?RGBE")) return NoteDamaged(kPlaceHeader);
  bool formatSeen = false, gammaSeen = false;
  header.Gamma = kHDRGamma;
  for (;;) {
    if (!ReadLine(cache, line)) return NoteDamaged(kPlaceHeader);
    if (line.empty()) break;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view name = std::string_view(line).substr(0, eq);
    const std::string_view value = std::string_view(line).substr(eq + 1);
    if (!formatSeen && EqualsIgnoringAsciiCase(name, "FORMAT")) {  // the first of each counts
      formatSeen = true;
      if (value != "32-bit_rle_rgbe") return NoteNotSupported("Radiance format " + std::string(value.substr(0, 64)));
    } else if (!gammaSeen && EqualsIgnoringAsciiCase(name, "GAMMA")) {
      gammaSeen = true;
      if (line.size() >= kMaxLine || !ParseGamma(value, header.Gamma)) return NoteDamaged(kPlaceHeader);
    }
  }
  if (!formatSeen) return NoteNotSupported("Radiance file without a format");
  return (ReadLine(cache, line) && ParseResolution(line, header)) || NoteDamaged(kPlaceHeader);
}

bool ReadHDRHeader(const uint8_t* data, size_t size, THDRHeader& header, size_t& headerEnd) {
  TByteCursor cache(data, size);
  if (!ReadHDRHeader(cache, header)) return false;
  headerEnd = size_t(cache.Position());
  return true;
}

bool ReadHDR(TByteCursor& cache, TBitmap& bitmap, int64_t maxPixels, TRowSkip* skip) {
  THDRHeader header;
  if (!ReadHDRHeader(cache, header)) return false;
  if (!PictureSizeAllowed(header.Width, header.Height, maxPixels)) return false;
  const int width = int(header.Width), height = int(header.Height);
  // Scanlines have no index: every one is decoded, only the kept rows are
  // stored, measured and tone-mapped.
  int64_t step = 1;
  if (skip) {
    skip->Choose(width, height);
    if (header.ColumnScan) skip->Step = 1;  // each scanline is a column: all are needed
    step = skip->Step;
  }
  const int scanlines = header.ColumnScan ? width : height;
  const size_t length = size_t(header.ColumnScan ? height : width);

  QImage image;
  std::vector<uint32_t> line;  // a scanline not stored as one row left to right
  std::vector<double> sums;
  try {
    THDRScanReader reader(length);
    // A file shorter than its scanlines can be is cut short and refused
    // before the picture exists.
    if (reader.LeastBytes(reader.NextIsRunLength(cache)) * uint64_t(scanlines) > cache.Left())
      return NoteDamaged(kPlacePixels);
    image = NewPicture(width, int((height + step - 1) / step));
    const TWords picture(image);
    sums.resize(size_t(scanlines));
    const bool inPlace = !header.ColumnScan && !header.XDecreasing;
    if (!inPlace || step > 1) line.resize(length);

    int read = 0;
    for (; read < scanlines; ++read) {
      const TScanPlace place = PlaceOf(header, picture, read, step);
      uint32_t* words = inPlace && place.First ? place.First : line.data();
      if (!reader.Read(cache, words)) break;
      if (!inPlace && place.First)
        for (size_t i = 0; i < length; ++i) place.First[ptrdiff_t(i) * place.Step] = words[i];
    }
    // Scanlines not read are black; the one that failed may hold a part.
    for (int s = read; s < scanlines; ++s) {
      const TScanPlace place = PlaceOf(header, picture, s, step);
      for (size_t i = 0; place.First && i < length; ++i) place.First[ptrdiff_t(i) * place.Step] = 0;
    }

    // Each scanline's luminance in its own pixel order, the scanlines' sums
    // then in file order: the total must not depend on how it is computed.
    const TPowers powers;
    ForRowRanges(read, 16, [&](int begin, int end) {
      for (int s = begin; s < end; ++s) {
        const TScanPlace place = PlaceOf(header, picture, s, step);
        double sum = 0;
        for (size_t i = 0; place.First && i < length; ++i) sum += WordLuminance(place.First[ptrdiff_t(i) * place.Step], powers);
        sums[size_t(s)] = sum;
      }
    });
    double sum = 0;
    for (int s = 0; s < read; ++s) sum += sums[size_t(s)];

    if (sum > 0) {
      const double scale = HDRMeanScale(header.Width, picture.Height, sum);
      const THDRToneTable table(scale, header.Gamma);
      ForRowRanges(picture.Height, 16, [&](int begin, int end) { ToneMapRows(picture, table, begin, end); });
    } else {
      image.fill(0xFF000000u);  // no light at all: black, opaque
    }
    bitmap.SetImage(std::move(image));
    return read == scanlines || NoteDamaged(kPlacePixels, read);
  } catch (const std::bad_alloc&) {
    return NoteReadFailure({TReadFailureKind::OutOfMemory});
  }
}

bool ReadHDR(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels) {
  TByteCursor cache(data, size);
  return ReadHDR(cache, bitmap, maxPixels);
}

bool LoadHDR(const QString& fileName, TBitmap& bitmap, TRowSkip* skip) {
  TByteCursor file = TByteCursor::OpenFile(fileName);
  return ReadHDR(file, bitmap, kMaxPixels, skip);
}
