#include "uFMXHDR.h"

#include "uFMXHDRTone.h"
#include "uFileFormats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr double kDefaultGamma = 2.2;
// Scanline markers carry the width in 16 bits.
constexpr int64_t kMaxWidth = 65535;

// The value of the first "name=value" line whose name matches, if any.
bool FindValue(const std::vector<std::string_view>& lines, std::string_view name, std::string_view& value) {
  for (const std::string_view line : lines) {
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && EqualsIgnoringAsciiCase(line.substr(0, eq), name)) {
      value = line.substr(eq + 1);
      return true;
    }
  }
  return false;
}

int64_t ParseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Radiance writes the decimal point as '.', whatever the locale.
bool ParseGamma(std::string_view text, double& gamma) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  gamma = kDefaultGamma;
  if (text.empty()) return true;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (std::isfinite(value) && value > 0) gamma = value;  // 0, negative, infinite: as if absent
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

bool ReadScanline(const uint8_t*& p, const uint8_t* end, uint8_t* planes, size_t width) {
  if (end - p < 4) return false;
  if (p[0] != 2 || p[1] != 2 || size_t(p[2] << 8 | p[3]) != width) return false;
  p += 4;
  for (int c = 0; c < 4; ++c)  // red, green, blue, exponent
    if (!ReadRGBEComponent(p, end, planes + size_t(c) * width, width)) return false;
  return true;
}

// Stores the row as B, G, R mantissas and the exponent (tone-mapped in place
// later) and returns its luminance sum.
double StoreRow(const uint8_t* planes, size_t width, uint32_t* row) {
  const uint8_t* r = planes;
  const uint8_t* g = planes + width;
  const uint8_t* b = planes + 2 * width;
  const uint8_t* e = planes + 3 * width;
  for (size_t x = 0; x < width; ++x)
    row[x] = uint32_t(b[x]) | uint32_t(g[x]) << 8 | uint32_t(r[x]) << 16 | uint32_t(e[x]) << 24;
  double sum = 0;  // in pixel order: the sum must not depend on how it is computed
  for (size_t x = 0; x < width; ++x)
    sum += HDRLuminance(HDRChannelValue(r[x], e[x]), HDRChannelValue(g[x], e[x]), HDRChannelValue(b[x], e[x]));
  return sum;
}

void ToneMap(QImage& image, const THDRToneTable& table) {
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint32_t v = row[x];
      const uint8_t* t = table.ForExponent(uint8_t(v >> 24));
      row[x] = uint32_t(t[v & 0xFF]) | uint32_t(t[v >> 8 & 0xFF]) << 8 | uint32_t(t[v >> 16 & 0xFF]) << 16 |
               0xFF000000u;
    }
  }
}

}  // namespace

bool ReadHDRHeader(const uint8_t* data, size_t size, THDRHeader& header, size_t& headerEnd) {
  // The header ends with the line after the first empty line.
  size_t i = 0;
  int feeds = 0;
  bool emptyLineSeen = false;
  while (i < size && feeds < 3) {
    if (data[i++] == '\n') {
      if (++feeds == 2) emptyLineSeen = true;
    } else if (!emptyLineSeen) {
      feeds = 0;
    }
  }
  if (feeds < 3) return false;
  headerEnd = i;

  std::vector<std::string_view> lines = Split(std::string_view(reinterpret_cast<const char*>(data), i - 1), '\n');
  std::string_view format;
  if (lines.size() < 4 || lines[0] != "#?RADIANCE") return false;
  if (!FindValue(lines, "FORMAT", format) || format != "32-bit_rle_rgbe") return false;

  std::string_view gammaText;
  header.Gamma = kDefaultGamma;
  if (FindValue(lines, "GAMMA", gammaText) && !ParseGamma(gammaText, header.Gamma)) return false;

  const std::vector<std::string_view> fields = Split(lines.back(), ' ');
  if (fields.size() < 4 || fields[0] != "-Y" || fields[2] != "+X") return false;
  header.Height = ParseInteger(fields[1]);
  header.Width = ParseInteger(fields[3]);
  return true;
}

bool ReadRGBEComponent(const uint8_t*& p, const uint8_t* end, uint8_t* dest, size_t width) {
  size_t pos = 0;
  while (pos < width) {
    if (p >= end) return false;
    const uint8_t count = *p++;
    if (count > 128) {  // one byte, count - 128 times
      const size_t run = count - 128u;
      if (run > width - pos || p >= end) return false;
      std::memset(dest + pos, *p++, run);
      pos += run;
    } else {  // count bytes as they are; 0 only moves on
      if (count > width - pos || size_t(end - p) < count) return false;
      std::memcpy(dest + pos, p, count);
      p += count;
      pos += count;
    }
  }
  return true;
}

bool ReadHDR(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels) {
  THDRHeader header;
  size_t headerEnd = 0;
  if (!ReadHDRHeader(data, size, header, headerEnd)) return false;
  if (!PictureSizeAllowed(header.Width, header.Height, maxPixels) || header.Width > kMaxWidth) return false;
  const auto width = static_cast<size_t>(header.Width);
  const auto height = static_cast<int>(header.Height);
  // Each component takes at least two bytes per 127 pixels: a file shorter
  // than that is cut short and refused before anything is allocated.
  const uint64_t leastPerLine = 4 + 4 * 2 * ((uint64_t(width) + 126) / 127);
  if (leastPerLine * uint64_t(height) > size - headerEnd) return false;

  QImage image;
  std::vector<uint8_t> planes;
  try {
    image = NewPicture(int(width), height);
    planes.resize(4 * width);
  } catch (const std::bad_alloc&) {
    return false;
  }

  const uint8_t* p = data + headerEnd;
  const uint8_t* end = data + size;
  bool result = true;
  double sum = 0;
  int y = 0;
  for (; y < height; ++y) {
    if (!ReadScanline(p, end, planes.data(), width)) {
      result = false;
      break;
    }
    sum += StoreRow(planes.data(), width, reinterpret_cast<uint32_t*>(image.scanLine(y)));
  }
  for (; y < height; ++y) std::memset(image.scanLine(y), 0, width * 4);  // lines not read are black

  if (sum > 0) {
    const double scale = double(header.Width) * 0.18 * double(header.Height) / sum;
    ToneMap(image, THDRToneTable(scale, header.Gamma));
  } else {
    image.fill(0xFF000000u);  // no light at all: black, opaque
  }
  bitmap.SetImage(std::move(image));
  return result;
}

bool LoadHDR(const QString& fileName, TBitmap& bitmap) {
  const TFileBytes file = ReadWholeFile(fileName);
  return ReadHDR(file.Data(), file.Size, bitmap);
}
