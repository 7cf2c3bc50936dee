/*
 * Unpacks PackBits data into a bounded buffer, and loads PSD pictures through DecodePSD, handing
 * the decoded image to the bitmap only when decoding succeeds.
 */
#include "uFMXPSD.h"

#include "uFMXPSDHeader.h"

#include <algorithm>
#include <cstring>
#include <new>

size_t PackBitsDecode(const uint8_t* src, size_t count, uint8_t* dst, size_t capacity) {
  size_t in = 0, out = 0;
  while (in < count) {
    const uint8_t header = src[in++];
    if (header < 128) {  // a literal of header + 1 bytes
      // A literal cut off by the end of the data takes what is left; bytes beyond capacity are
      // consumed but dropped.
      const size_t take = std::min<size_t>(header + 1u, count - in);
      const size_t put = std::min(take, capacity - out);
      std::memcpy(dst + out, src + in, put);
      out += put;
      in += take;
    } else if (header > 128) {  // one byte repeated 257 - header times
      // A repeat header as the last byte has no value byte to repeat.
      if (in >= count) break;
      // For example, header 254 gives 257 - 254 = 3 copies.
      const size_t put = std::min<size_t>(257u - header, capacity - out);
      std::memset(dst + out, src[in++], put);
      out += put;
    }  // 128 is no operation
  }
  return out;
}

bool ReadPSD(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels) {
  QImage picture;
  if (!DecodePSD(TMemorySource(data, size), picture, maxPixels)) return false;
  bitmap.SetImage(std::move(picture));
  return true;
}

bool LoadPSD(const QString& fileName, TBitmap& bitmap) {
  const TFileSource file(fileName);
  QImage picture;
  const bool read = DecodePSD(file, picture, kMaxPixels);
  // The file's failure is checked before the result, so a read error throws rather than returning
  // false.
  if (file.Failed()) throw EImageFileError(fileName);
  if (!read) return false;
  bitmap.SetImage(std::move(picture));
  return true;
}
