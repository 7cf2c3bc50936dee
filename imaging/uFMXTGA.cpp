#include "uFMXTGA.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kFooterSize = 26;
constexpr size_t kExtensionSize = 495;
constexpr char kSignature[] = "TRUEVISION-XFILE.";
constexpr int kMaxStoredSize = 65535;  // width and height are 16-bit fields

const QDate kDateEpoch(1899, 12, 30);

// Bytes up to the first NUL, at most max of them.
std::string FieldText(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

bool FindExtension(const uint8_t* data, size_t size, uint32_t& offset) {
  if (size < kFooterSize) return false;
  const uint8_t* footer = data + size - kFooterSize;
  if (FieldText(footer + 8, 18) != kSignature) return false;
  offset = GetLE32(footer);
  return true;
}

double Fraction(uint16_t numerator, uint16_t denominator, double fallback) {
  return numerator != 0 && denominator != 0 ? double(numerator) / double(denominator) : fallback;
}

void ReadExtension(const uint8_t* data, size_t size, uint32_t offset, TTGAParamsVals& params) {
  uint8_t ext[kExtensionSize] = {};  // bytes the file does not have count as 0
  if (offset < size) std::memcpy(ext, data + offset, std::min(kExtensionSize, size - offset));
  params.TGA_Author = FieldText(ext + 2, 41);
  params.TGA_ImageName = FieldText(ext + 379, 41);

  const int month = GetLE16(ext + 367), day = GetLE16(ext + 369), year = GetLE16(ext + 371);
  const int hour = GetLE16(ext + 373), minute = GetLE16(ext + 375), second = GetLE16(ext + 377);
  if (month != 0 && day != 0 && year != 0 && year < 2500 && month <= 12 && day <= 31 && hour < 24 &&
      minute < 60 && second < 60) {
    const QDate date(year, month, day);
    if (date.isValid())  // 30 February keeps today
      params.TGA_Date = double(kDateEpoch.daysTo(date)) + (hour * 3600 + minute * 60 + second) / 86400.0;
  }
  params.TGA_Background = TRGB::Make(ext[471], ext[472], ext[473]);
  params.TGA_AspectRatio = Fraction(GetLE16(ext + 474), GetLE16(ext + 476), params.TGA_AspectRatio);
  params.TGA_Gamma = Fraction(GetLE16(ext + 478), GetLE16(ext + 480), params.TGA_Gamma);
}

inline uint32_t PixelAt(const uint8_t* p, int bytes) {
  return bytes == 4 ? GetLE32(p) : (0xFF000000u | p[2] << 16 | p[1] << 8 | p[0]);
}

// Stored pixels to B, G, R, A words; 24-bit pixels become opaque.
void CopyPixels(const uint8_t* src, uint32_t* dst, size_t count, int bytes) {
  if (bytes == 4) {
    std::memcpy(dst, src, count * 4);
    return;
  }
  size_t i = 0;
  for (; i + 1 < count; ++i) {  // a 4-byte load stays inside: another pixel follows
    uint32_t v;
    std::memcpy(&v, src + 3 * i, 4);
    dst[i] = v | 0xFF000000u;
  }
  if (i < count) dst[i] = PixelAt(src + 3 * i, 3);
}

// Decodes rows; packets of the run-length form may run over a row's end.
class TRowDecoder {
 public:
  TRowDecoder(const uint8_t* p, const uint8_t* end, int bytes) : FP(p), FEnd(end), FBytes(bytes) {}

  bool RawRow(uint32_t* dst, size_t width) {
    if (Left() < width * FBytes) return false;
    CopyPixels(FP, dst, width, FBytes);
    FP += width * FBytes;
    return true;
  }

  bool PackedRow(uint32_t* dst, size_t width) {
    size_t x = 0;
    while (x < width) {
      size_t count;
      bool run;
      uint32_t value = 0;
      if (FPendingCount != 0) {
        count = FPendingCount;
        run = FPendingRun;
        value = FPendingValue;
        FPendingCount = 0;
      } else {
        if (FP >= FEnd) return false;
        const uint8_t header = *FP++;
        count = (header & 0x7F) + 1u;
        run = (header & 0x80) != 0;
        if (run) {
          if (Left() < size_t(FBytes)) return false;
          value = PixelAt(FP, FBytes);
          FP += FBytes;
        }
      }
      const size_t room = width - x;
      if (count > room) {  // the surplus belongs to the next row
        FPendingCount = count - room;
        FPendingRun = run;
        FPendingValue = value;
        count = room;
      }
      if (run) {
        std::fill_n(dst + x, count, value);
      } else {
        if (Left() < count * FBytes) return false;
        CopyPixels(FP, dst + x, count, FBytes);
        FP += count * FBytes;
      }
      x += count;
    }
    return true;
  }

 private:
  size_t Left() const { return size_t(FEnd - FP); }

  const uint8_t* FP;
  const uint8_t* FEnd;
  int FBytes;
  size_t FPendingCount = 0;
  bool FPendingRun = false;
  uint32_t FPendingValue = 0;
};

}  // namespace

void TTGAParamsVals::ResetInfo() {
  TGA_Descriptor.clear();
  TGA_Author.clear();
  TGA_ImageName.clear();
}

double TGADateToday() { return double(kDateEpoch.daysTo(QDate::currentDate())); }

bool ReadTGA(const uint8_t* data, size_t size, TBitmap& bitmap, TTGAParamsVals& params,
             int64_t maxPixels) {
  params.TGA_Author.clear();
  params.TGA_Date = TGADateToday();
  params.TGA_ImageName.clear();
  params.TGA_Background = TRGB{};
  params.TGA_AspectRatio = 1.0;
  params.TGA_Gamma = 2.2;
  uint32_t extOffset = 0;
  if (FindExtension(data, size, extOffset)) ReadExtension(data, size, extOffset, params);

  if (size < kHeaderSize) return false;
  const uint8_t idLength = data[0];
  const uint8_t imageType = data[2];  // 2 raw, 10 run-length true colour
  const int width = GetLE16(data + 12);
  const int height = GetLE16(data + 14);
  const uint8_t depth = data[16];
  const uint8_t descriptor = data[17];  // 0x20 top row first, 0x10 right to left
  if (imageType != 2 && imageType != 10) return false;
  if (depth != 24 && depth != 32) return false;
  if (size - kHeaderSize < idLength) return false;
  params.TGA_Descriptor.assign(reinterpret_cast<const char*>(data + kHeaderSize), idLength);
  params.TGA_Compressed = imageType == 10;
  params.Width = params.OriginalWidth = width;
  params.Height = params.OriginalHeight = height;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = depth / 8;

  if (!PictureSizeAllowed(width, height, maxPixels)) return false;
  const int bytes = depth / 8;
  const uint8_t* pixels = data + kHeaderSize + idLength;
  const size_t available = size - kHeaderSize - idLength;
  const uint64_t count = uint64_t(width) * uint64_t(height);
  // The least the pixel data can take: raw, or all runs of 128.
  const uint64_t least = params.TGA_Compressed ? (count + 127) / 128 * (1 + bytes) : count * bytes;
  if (least > available) return false;

  QImage image;
  try {
    image = NewPicture(width, height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const bool topFirst = (descriptor & 0x20) != 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  TRowDecoder decoder(pixels, pixels + available, bytes);
  for (int stored = 0; stored < height; ++stored) {
    const int y = topFirst ? stored : height - 1 - stored;
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const bool ok = params.TGA_Compressed ? decoder.PackedRow(row, size_t(width))
                                          : decoder.RawRow(row, size_t(width));
    if (!ok) return false;  // cut short
    if (rightToLeft) std::reverse(row, row + width);
  }
  bitmap.SetImage(std::move(image));
  return true;
}

bool ReadTGA(const uint8_t* data, size_t size, TBitmap& bitmap) {
  TTGAParamsVals params;
  return ReadTGA(data, size, bitmap, params);
}

bool LoadTGA(const QString& fileName, TBitmap& bitmap, QString& author) {
  const TFileBytes file = ReadWholeFile(fileName);
  TTGAParamsVals params;
  params.ResetInfo();
  const bool result = ReadTGA(file.Data(), file.Size, bitmap, params);
  author = QString::fromLatin1(params.TGA_Author);
  return result;
}

void EncodeTGARow(const uint8_t* bgr, int width, std::vector<uint8_t>& out) {
  const auto same = [bgr](int a, int b) { return std::memcmp(bgr + 3 * a, bgr + 3 * b, 3) == 0; };
  int p = 0;
  while (p < width) {
    int run = 1;
    while (run < 128 && p + run < width && same(p, p + run)) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), bgr + 3 * p, bgr + 3 * p + 3);
      p += run;
      continue;
    }
    // A raw packet stops before a pixel that starts a run, after 127 pixels,
    // and takes the row's last pixel too when it gets there.
    int q = p, count = 0;
    while (count < 127 && q < width - 1 && !same(q, q + 1)) {
      ++q;
      ++count;
    }
    if (q == width - 1) ++count;
    out.push_back(static_cast<uint8_t>(count - 1));
    out.insert(out.end(), bgr + 3 * p, bgr + 3 * (p + count));
    p += count;
  }
}

namespace {

uint16_t Over10000(double value) {
  const double scaled = std::trunc(value * 10000.0);
  if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18) return 0;
  return static_cast<uint16_t>(static_cast<int64_t>(scaled) & 0xFFFF);
}

void PutField(TByteSink& sink, size_t at, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), 40);  // the NUL is already there
  std::memcpy(sink.Bytes.data() + at, text.data(), n);
}

void WriteExtension(TByteSink& sink, const TTGAParamsVals& params) {
  const size_t at = sink.Position();
  sink.PutZeros(kExtensionSize);
  PutField(sink, at + 2, params.TGA_Author);
  PutField(sink, at + 379, params.TGA_ImageName);

  const double days = std::floor(params.TGA_Date);
  const QDate date = kDateEpoch.addDays(static_cast<qint64>(days));
  int64_t ms = std::llround((params.TGA_Date - days) * 86400000.0);
  ms = std::clamp<int64_t>(ms, 0, 86399999);
  const uint32_t stamp[6] = {uint32_t(date.month()), uint32_t(date.day()), uint32_t(date.year()),
                             uint32_t(ms / 3600000), uint32_t(ms / 60000 % 60), uint32_t(ms / 1000 % 60)};
  for (int i = 0; i < 6; ++i) sink.SetLE16At(at + 367 + 2 * i, stamp[i]);

  sink.Bytes[at + 471] = params.TGA_Background.r;
  sink.Bytes[at + 472] = params.TGA_Background.g;
  sink.Bytes[at + 473] = params.TGA_Background.b;
  sink.SetLE16At(at + 474, Over10000(params.TGA_AspectRatio));
  sink.SetLE16At(at + 476, 10000);
  sink.SetLE16At(at + 478, Over10000(params.TGA_Gamma));
  sink.SetLE16At(at + 480, 10000);
}

}  // namespace

bool WriteTGA(const TBitmap& bitmap, TTGAParamsVals& params, std::vector<uint8_t>& out) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width > kMaxStoredSize || height > kMaxStoredSize) return false;
  if (params.AlphaUsed) params.TGA_Compressed = false;
  const bool alpha = params.AlphaUsed;
  const std::string id = params.TGA_Descriptor.substr(0, 254);  // the ID length is one byte

  TByteSink sink;
  sink.Bytes = std::move(out);
  sink.Bytes.clear();
  sink.Put8(static_cast<uint8_t>(id.size() + 1));
  sink.Put8(0);                                  // no colour map
  sink.Put8(params.TGA_Compressed ? 10 : 2);     // image type
  sink.PutZeros(5);                              // colour-map fields
  sink.PutLE16(0);                               // x origin
  sink.PutLE16(0);                               // y origin
  sink.PutLE16(static_cast<uint32_t>(width));
  sink.PutLE16(static_cast<uint32_t>(height));
  sink.Put8(alpha ? 32 : 24);
  sink.Put8(alpha ? 0x28 : 0x20);  // top row first; 8 alpha bits
  sink.Put(id.data(), id.size());
  sink.Put8(0);

  const QImage& image = bitmap.Image();
  std::vector<uint8_t> bgr(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image.constScanLine(y);
    if (alpha) {
      sink.Put(row, size_t(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x) std::memcpy(&bgr[3 * size_t(x)], row + 4 * size_t(x), 3);
    if (params.TGA_Compressed)
      EncodeTGARow(bgr.data(), width, sink.Bytes);
    else
      sink.Put(bgr.data(), bgr.size());
  }

  const size_t extension = sink.Position();
  WriteExtension(sink, params);
  sink.PutLE32(static_cast<uint32_t>(extension));
  sink.PutLE32(0);  // no developer directory
  sink.Put(kSignature, sizeof kSignature);  // with its NUL
  out = std::move(sink.Bytes);
  return true;
}

bool SaveTGA(const QString& fileName, const TBitmap& bitmap, const QString& author, bool hasAlpha) {
  TTGAParamsVals params;
  params.ResetInfo();
  params.TGA_Compressed = !hasAlpha;
  params.TGA_Author = author.toLatin1().toStdString();
  params.AlphaUsed = hasAlpha;
  std::vector<uint8_t> bytes;
  if (!WriteTGA(bitmap, params, bytes)) return false;
  return WriteWholeFile(fileName, bytes);
}
