// The TGA writer, apart from the reader: the viewer writes TGA files
// (--convert) but reads pictures only through its decoding helper.
#include "uFMXTGA.h"
#include "uFMXTGAFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace TGA;

// Only the three text fields are cleared; the numbers keep their values.
void TTGAParamsVals::ResetInfo() {
  TGA_Descriptor.clear();
  TGA_Author.clear();
  TGA_ImageName.clear();
}

// Whole days only, so the time of day is 0.
double TGADateToday() { return double(DateEpoch().daysTo(QDate::currentDate())); }

// Each packet starts with a byte whose high bit marks a run and whose low 7 bits hold count minus
// 1. Example: pixels A A B C give 0x81 A, then a raw header of 1 followed by B C.
void EncodeTGARow(const uint8_t* bgr, int width, std::vector<uint8_t>& out) {
  const auto same = [bgr](int a, int b) { return std::memcmp(bgr + 3 * a, bgr + 3 * b, 3) == 0; };
  int p = 0;
  while (p < width) {
    int run = 1;
    while (run < 128 && p + run < width && same(p, p + run)) ++run;
    // Two or more equal pixels, up to 128, make one run packet.
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), bgr + 3 * p, bgr + 3 * p + 3);
      p += run;
      continue;
    }
    // A raw packet stops before a pixel that starts a run, after 127 pixels,
    // and takes the row's last pixel too when it gets there.
    int q = p, count = 0;
    // The raw packet grows while the current pixel differs from the next one.
    while (count < 127 && q < width - 1 && !same(q, q + 1)) {
      ++q;
      ++count;
    }
    // The last pixel has no successor to compare with, so the loop cannot count it; it is added
    // here. A one-pixel row gives count 1.
    if (q == width - 1) ++count;
    out.push_back(static_cast<uint8_t>(count - 1));
    out.insert(out.end(), bgr + 3 * p, bgr + 3 * (p + count));
    p += count;
  }
}

namespace {

// The stored value is the ratio times 10000, truncated; for example, gamma 2.2 gives 22000.
// Non-finite or huge values give 0, and only the low 16 bits are kept.
uint16_t Over10000(double value) {
  const double scaled = std::trunc(value * 10000.0);
  if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18) return 0;
  return static_cast<uint16_t>(static_cast<int64_t>(scaled) & 0xFFFF);
}

void PutField(TByteSink& sink, size_t at, const std::string& text) {
  // Fields are 41 bytes; at most 40 are copied, so the zeros written before always end the text.
  const size_t n = std::min<size_t>(text.size(), 40);  // the NUL is already there
  std::memcpy(sink.Bytes.data() + at, text.data(), n);
}

void WriteExtension(TByteSink& sink, const TTGAParamsVals& params) {
  const size_t at = sink.Position();
  // Zeroing first leaves every unset field, and each text's terminator, at 0.
  sink.PutZeros(kExtensionSize);
  PutField(sink, at + 2, params.TGA_Author);
  PutField(sink, at + 379, params.TGA_ImageName);

  // The integer part gives the date and the fraction the milliseconds; 45000.5 is noon, stamped
  // 12:00:00.
  const double days = std::floor(params.TGA_Date);
  const QDate date = DateEpoch().addDays(static_cast<qint64>(days));
  int64_t ms = std::llround((params.TGA_Date - days) * 86400000.0);
  // The clamp keeps rounding just before midnight from giving hour 24.
  ms = std::clamp<int64_t>(ms, 0, 86399999);
  const uint32_t stamp[6] = {uint32_t(date.month()), uint32_t(date.day()), uint32_t(date.year()),
                             uint32_t(ms / 3600000), uint32_t(ms / 60000 % 60), uint32_t(ms / 1000 % 60)};
  // Month, day, year, hour, minute and second go at 367 in the order the reader takes them.
  for (int i = 0; i < 6; ++i) sink.SetLE16At(at + 367 + 2 * i, stamp[i]);

  sink.Bytes[at + 471] = params.TGA_Background.r;
  sink.Bytes[at + 472] = params.TGA_Background.g;
  sink.Bytes[at + 473] = params.TGA_Background.b;
  sink.SetLE16At(at + 474, Over10000(params.TGA_AspectRatio));
  // The denominators are fixed at 10000, so the reader's division returns the ratio to four
  // places.
  sink.SetLE16At(at + 476, 10000);
  sink.SetLE16At(at + 478, Over10000(params.TGA_Gamma));
  sink.SetLE16At(at + 480, 10000);
}

}  // namespace

bool WriteTGA(const TBitmap& bitmap, TTGAParamsVals& params, std::vector<uint8_t>& out) {
  const int width = bitmap.Width(), height = bitmap.Height();
  // Width and height are stored in 16-bit fields.
  if (width > kMaxStoredSize || height > kMaxStoredSize) return false;
  // 32-bit output is always raw; this also changes the caller's params.
  if (params.AlphaUsed) params.TGA_Compressed = false;
  const bool alpha = params.AlphaUsed;
  // 254 keeps id.size() + 1 within one byte; the extra byte is the NUL written after the ID.
  const std::string id = params.TGA_Descriptor.substr(0, 254);  // the ID length is one byte

  TByteSink sink;
  // Reuses out's storage, which is then cleared.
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
  // 0x20 stores the top row first, matching the reader's bit 5, and the low nibble counts the
  // alpha bits.
  sink.Put8(alpha ? 0x28 : 0x20);  // top row first; 8 alpha bits
  sink.Put(id.data(), id.size());
  sink.Put8(0);

  const QImage& image = bitmap.Image();
  std::vector<uint8_t> bgr(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image.constScanLine(y);
    if (alpha) {
      // Alpha rows go out in the image's own four-byte pixel order.
      sink.Put(row, size_t(width) * 4);
      continue;
    }
    // The first three bytes of each four-byte pixel are taken as B, G, R.
    for (int x = 0; x < width; ++x) std::memcpy(&bgr[3 * size_t(x)], row + 4 * size_t(x), 3);
    if (params.TGA_Compressed)
      EncodeTGARow(bgr.data(), width, sink.Bytes);
    else
      sink.Put(bgr.data(), bgr.size());
  }

  // The footer points back to this offset.
  const size_t extension = sink.Position();
  WriteExtension(sink, params);
  // Offset, developer directory and the 18-byte signature make the 26-byte footer the reader looks
  // for.
  sink.PutLE32(static_cast<uint32_t>(extension));
  sink.PutLE32(0);  // no developer directory
  sink.Put(kSignature, sizeof kSignature);  // with its NUL
  out = std::move(sink.Bytes);
  return true;
}

bool SaveTGA(const QString& fileName, const TBitmap& bitmap, const QString& author, bool hasAlpha) {
  TTGAParamsVals params;
  params.ResetInfo();
  // Only pictures without alpha are compressed; WriteTGA would force raw output for alpha anyway.
  params.TGA_Compressed = !hasAlpha;
  params.TGA_Author = author.toLatin1().toStdString();
  params.AlphaUsed = hasAlpha;
  std::vector<uint8_t> bytes;
  if (!WriteTGA(bitmap, params, bytes)) return false;
  return WriteWholeFile(fileName, bytes);
}
