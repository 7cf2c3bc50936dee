/*
 * Reads a TGA image into a bitmap: first the footer and extension area at the file's end, then the
 * header, ID field and colour map from the start, then the pixel rows. The header's image type and
 * depth pick one TForm, which selects the pixel class the row decoder is built with. When the
 * mapped form is used, the colour map is turned into 256 words that it indexes. The extension's
 * attributes type decides whether the 16-bit attribute bit counts as alpha. Each failure returns
 * the result of a Note helper, and the bitmap is set only after every row decodes.
 */
#include "uFMXTGA.h"

#include "uFMXTGAFormat.h"
#include "uFMXTGAPixels.h"
#include "uReadFailure.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

using namespace TGA;

namespace {

// Bytes up to the first NUL, at most max of them.
std::string FieldText(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The extension area's offset from a valid footer.
bool FindExtension(TByteCursor& cache, uint32_t& offset) {
  // The footer is the last 26 bytes; a file too short, or lacking the signature at byte 8, counts
  // as having no extension area.
  uint8_t footer[kFooterSize];
  if (cache.Size() < kFooterSize || !cache.Seek(cache.Size() - kFooterSize) || !cache.Read(footer, kFooterSize))
    return false;
  if (FieldText(footer + 8, 18) != kSignature) return false;
  offset = GetLE32(footer);
  return true;
}

double Fraction(uint16_t numerator, uint16_t denominator, double fallback) {
  // A zero on either side keeps the fallback; for example, 3 and 2 give 1.5.
  return numerator != 0 && denominator != 0 ? double(numerator) / double(denominator) : fallback;
}

// Returns the attributes type, or -1 when the file has no whole extension
// area (offset 0 means none).
int ReadExtension(TByteCursor& cache, uint32_t offset, TTGAParamsVals& params) {
  uint8_t ext[kExtensionSize] = {};  // bytes the file does not have count as 0
  const uint64_t size = cache.Size();
  // A failed seek or read leaves the zeros. With size 600 and offset 300, 300 bytes are read and
  // the rest stay 0.
  if (offset < size && cache.Seek(offset)) cache.Read(ext, size_t(std::min<uint64_t>(kExtensionSize, size - offset)));
  params.TGA_Author = FieldText(ext + 2, 41);
  params.TGA_ImageName = FieldText(ext + 379, 41);

  // The date stamp is six 16-bit words at 367: month, day, year, hour, minute, second.
  const int month = GetLE16(ext + 367), day = GetLE16(ext + 369), year = GetLE16(ext + 371);
  const int hour = GetLE16(ext + 373), minute = GetLE16(ext + 375), second = GetLE16(ext + 377);
  // An all-zero stamp or any field out of range keeps the default of today.
  if (month != 0 && day != 0 && year != 0 && year < 2500 && month <= 12 && day <= 31 && hour < 24 &&
      minute < 60 && second < 60) {
    const QDate date(year, month, day);
    if (date.isValid())  // 30 February keeps today
      params.TGA_Date = double(DateEpoch().daysTo(date)) + (hour * 3600 + minute * 60 + second) / 86400.0;
  }
  // The key colour bytes at 471 to 473 are passed to Make in stored order.
  params.TGA_Background = TRGB::Make(ext[471], ext[472], ext[473]);
  params.TGA_AspectRatio = Fraction(GetLE16(ext + 474), GetLE16(ext + 476), params.TGA_AspectRatio);
  params.TGA_Gamma = Fraction(GetLE16(ext + 478), GetLE16(ext + 480), params.TGA_Gamma);
  // The attributes type at byte 494 counts only when the whole area lies inside the file;
  // otherwise -1 is returned, even though the fields above were filled.
  return offset != 0 && offset < size && size - offset >= kExtensionSize ? ext[494] : -1;
}

// The stored forms, one per image type and depth the reader takes.
enum class TForm { Bgr24, Bgra32, Rgb555, Grey8, GreyAlpha16, Mapped8, None };

struct THeader {
  uint8_t IdLength, MapType, ImageType;
  uint16_t MapFirst, MapLength;
  uint8_t MapBits;
  int Width, Height;
  uint8_t Depth, Descriptor;
};

// Byte offsets of the 18-byte header; the origin words at 8 to 11 are not read.
THeader ParseHeader(const uint8_t* h) {
  return THeader{h[0],          h[1],          h[2],         GetLE16(h + 3), GetLE16(h + 5), h[7],
                 GetLE16(h + 12), GetLE16(h + 14), h[16], h[17]};
}

TForm FormOf(const THeader& h) {
  switch (h.ImageType) {
    case 2:  // true colour, raw and run-length
    case 10:
      if (h.Depth == 24) return TForm::Bgr24;
      if (h.Depth == 32) return TForm::Bgra32;
      // 15- and 16-bit pixels share the 2-byte form; only 16-bit ones may carry alpha.
      if (h.Depth == 15 || h.Depth == 16) return TForm::Rgb555;
      return TForm::None;
    case 3:  // greyscale
    case 11:
      if (h.Depth == 8) return TForm::Grey8;
      if (h.Depth == 16) return TForm::GreyAlpha16;
      return TForm::None;
    case 1:  // colour-mapped
    case 9: {
      // A mapped image needs map type 1, 8-bit indices, a non-empty map and an entry size the
      // reader decodes.
      const bool entries = h.MapBits == 15 || h.MapBits == 16 || h.MapBits == 24 || h.MapBits == 32;
      return h.MapType == 1 && h.Depth == 8 && h.MapLength > 0 && entries ? TForm::Mapped8 : TForm::None;
    }
    default:
      return TForm::None;
  }
}

// Grey8 and Mapped8 take the default of one byte.
size_t StoredBytes(TForm form) {
  switch (form) {
    case TForm::Bgr24: return 3;
    case TForm::Bgra32: return 4;
    case TForm::Rgb555:
    case TForm::GreyAlpha16: return 2;
    default: return 1;
  }
}

// The colour map as words for the 256 indices; indices it does not cover
// are opaque black. False when the file ends inside it.
bool ReadColourMap(TByteCursor& cache, const THeader& h, bool alphaBit, std::array<uint32_t, 256>& map) {
  map.fill(0xFF000000u);
  // Bytes per map entry, rounded up: 15 bits take 2, 24 take 3.
  const size_t bytes = (h.MapBits + 7u) / 8;
  uint8_t entry[4];
  for (size_t i = 0; i < h.MapLength; ++i) {
    const size_t index = h.MapFirst + i;
    // Entries past index 255 cannot be addressed by 8-bit pixels and are skipped. Example:
    // MapFirst 200, MapLength 100 and 16-bit entries reach index 256 at i = 56, so 44 × 2 = 88
    // bytes are skipped.
    if (index >= map.size()) return cache.Skip(uint64_t(h.MapLength - i) * bytes);
    if (!cache.Read(entry, bytes)) return false;
    if (bytes == 2) map[index] = TTGARgb555{alphaBit}.One(entry);
    else if (bytes == 3) map[index] = TTGABgr24{}.One(entry);
    else map[index] = TTGABgra32{}.One(entry);
  }
  return true;
}

template <typename TPixels>
bool DecodeRows(TByteCursor& cache, TPixels pixels, bool packed, uint8_t descriptor, QImage& image) {
  const int width = image.width(), height = image.height();
  // Descriptor bit 5 marks top-to-bottom rows; bit 4 marks right-to-left pixels.
  const bool topFirst = (descriptor & 0x20) != 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  // One decoder serves all rows, so a run-length packet that crosses a row's end carries into the
  // next.
  TTGARowDecoder<TPixels> decoder(cache, pixels);
  for (int stored = 0; stored < height; ++stored) {
    // Bottom-up files fill from the last line; with height 4, stored row 0 lands at y 3.
    const int y = topFirst ? stored : height - 1 - stored;
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const bool ok = packed ? decoder.PackedRow(row, size_t(width)) : decoder.RawRow(row, size_t(width));
    if (!ok) return false;  // cut short
    if (rightToLeft) std::reverse(row, row + width);
  }
  return true;
}

}  // namespace

bool ReadTGA(TByteCursor& cache, TBitmap& bitmap, TTGAParamsVals& params, int64_t maxPixels) {
  params.TGA_Author.clear();
  // Defaults come first, so values the extension lacks keep them.
  params.TGA_Date = TGADateToday();
  params.TGA_ImageName.clear();
  params.TGA_Background = TRGB{};
  params.TGA_AspectRatio = 1.0;
  params.TGA_Gamma = 2.2;
  uint32_t extOffset = 0;
  int attributesType = -1;
  // The extension is read before the header; this moves the cursor, which the Seek(0) below
  // undoes.
  if (FindExtension(cache, extOffset)) attributesType = ReadExtension(cache, extOffset, params);

  uint8_t bytes[kHeaderSize];
  if (!cache.Seek(0) || !cache.Read(bytes, kHeaderSize)) return NoteDamaged(kPlaceHeader);
  const THeader h = ParseHeader(bytes);
  const TForm form = FormOf(h);
  if (form == TForm::None)
    return NoteNotSupported("TGA image type " + std::to_string(h.ImageType) + ", " + std::to_string(h.Depth) + " bits");
  // An IdLength of 0 reads nothing and leaves the descriptor empty.
  params.TGA_Descriptor.resize(h.IdLength);
  if (!cache.Read(params.TGA_Descriptor.data(), h.IdLength)) return NoteDamaged(kPlaceHeader);
  // The attribute bit of 16-bit colours is alpha when the descriptor counts
  // alpha bits, unless the extension area calls that data undefined.
  const bool alphaBit = (h.Descriptor & 0x0F) != 0 && attributesType != 1 && attributesType != 2;
  std::array<uint32_t, 256> map{};
  if (form == TForm::Mapped8) {
    if (!ReadColourMap(cache, h, alphaBit, map)) return NoteDamaged(kPlaceColourMap);
  } else if (h.MapType == 1 && !cache.Skip(uint64_t(h.MapLength) * ((h.MapBits + 7u) / 8))) {
    return NoteDamaged(kPlaceColourMap);  // a map the pixels do not use
  }

  // FormOf admits only types 1 to 3 and 9 to 11, so 9 and above are the run-length ones.
  params.TGA_Compressed = h.ImageType >= 9;
  params.Width = params.OriginalWidth = h.Width;
  params.Height = params.OriginalHeight = h.Height;
  const bool hasAlpha = form == TForm::Bgra32 || form == TForm::GreyAlpha16 || (form == TForm::Rgb555 && alphaBit) ||
                        (form == TForm::Mapped8 && (h.MapBits == 32 || (h.MapBits == 16 && alphaBit)));
  const bool grey = form == TForm::Grey8 || form == TForm::GreyAlpha16;
  params.BitsPerSample = form == TForm::Rgb555 ? 5 : 8;
  // Grey counts one sample and colour three, plus one for alpha.
  params.SamplesPerPixel = (grey ? 1 : 3) + (hasAlpha ? 1 : 0);

  if (!PictureSizeAllowed(h.Width, h.Height, maxPixels)) return false;
  const uint64_t stored = StoredBytes(form);
  const uint64_t count = uint64_t(h.Width) * uint64_t(h.Height);
  // The least the pixel data can take: raw, or all runs of 128.
  const uint64_t least = params.TGA_Compressed ? (count + 127) / 128 * (1 + stored) : count * stored;
  // Refusing here avoids allocating a large picture for a file far too short to fill it.
  if (least > cache.Left()) return NoteDamaged(kPlacePixels);

  QImage image;
  try {
    image = NewPicture(h.Width, h.Height);
  } catch (const std::bad_alloc&) {
    // Allocation failure is reported as out of memory rather than as damage.
    return NoteReadFailure({TReadFailureKind::OutOfMemory});
  }
  const bool packed = params.TGA_Compressed;
  bool ok = false;
  switch (form) {
    case TForm::Bgr24: ok = DecodeRows(cache, TTGABgr24{}, packed, h.Descriptor, image); break;
    case TForm::Bgra32: ok = DecodeRows(cache, TTGABgra32{}, packed, h.Descriptor, image); break;
    case TForm::Rgb555:
      // Only 16-bit pixels may use the attribute bit; 15-bit ones stay opaque.
      ok = DecodeRows(cache, TTGARgb555{h.Depth == 16 && alphaBit}, packed, h.Descriptor, image);
      break;
    case TForm::Grey8: ok = DecodeRows(cache, TTGAGrey8{}, packed, h.Descriptor, image); break;
    case TForm::GreyAlpha16: ok = DecodeRows(cache, TTGAGreyAlpha16{}, packed, h.Descriptor, image); break;
    case TForm::Mapped8: ok = DecodeRows(cache, TTGAMapped8{map.data()}, packed, h.Descriptor, image); break;
    case TForm::None: break;
  }
  // On any failure the bitmap is left as it was.
  if (!ok) return NoteDamaged(kPlacePixels);
  bitmap.SetImage(std::move(image));
  return true;
}

bool ReadTGA(const uint8_t* data, size_t size, TBitmap& bitmap, TTGAParamsVals& params, int64_t maxPixels) {
  TByteCursor cache(data, size);
  return ReadTGA(cache, bitmap, params, maxPixels);
}

bool ReadTGA(const uint8_t* data, size_t size, TBitmap& bitmap) {
  TTGAParamsVals params;
  // Defaults apply for maxPixels, and the header values read are dropped.
  return ReadTGA(data, size, bitmap, params);
}

bool LoadTGA(const QString& fileName, TBitmap& bitmap, QString& author) {
  // OpenFile throws when the file cannot be opened.
  TByteCursor file = TByteCursor::OpenFile(fileName);
  TTGAParamsVals params;
  params.ResetInfo();
  const bool result = ReadTGA(file, bitmap, params);
  // The author is passed back even when reading fails; it was cleared at the start, so it is empty
  // without an extension.
  author = QString::fromLatin1(params.TGA_Author);
  return result;
}
