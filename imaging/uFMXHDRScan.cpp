#include "uFMXHDRScan.h"

#include "uFMXHDR.h"

#include <algorithm>
#include <cstring>

namespace {

// Run-length scanlines are written for these lengths only; the others are
// flat or in the old run-length form.
constexpr size_t kMinRunLength = 8, kMaxRunLength = 0x7FFF;
constexpr size_t kMaxPacket = 129;  // a count byte and 128 bytes

enum class TPackets { Done, Short, Overrun };

// Decodes whole packets from p while they lie before end; pos counts the
// bytes given so far.
TPackets DecodePackets(const uint8_t*& p, const uint8_t* end, uint8_t* dest, size_t& pos, size_t width) {
  while (pos < width) {
    if (p >= end) return TPackets::Short;
    const uint8_t count = *p;
    if (count > 128) {  // one byte, count - 128 times
      const size_t run = count - 128u;
      if (run > width - pos) return TPackets::Overrun;
      if (end - p < 2) return TPackets::Short;
      std::memset(dest + pos, p[1], run);
      pos += run;
      p += 2;
    } else {  // count bytes as they are; 0 only moves on
      if (count > width - pos) return TPackets::Overrun;
      if (size_t(end - p) - 1 < count) return TPackets::Short;
      std::memcpy(dest + pos, p + 1, count);
      pos += count;
      p += 1 + count;
    }
  }
  return TPackets::Done;
}

inline uint32_t Word(const uint8_t* rgbe) {
  return uint32_t(rgbe[2]) | uint32_t(rgbe[1]) << 8 | uint32_t(rgbe[0]) << 16 | uint32_t(rgbe[3]) << 24;
}

}  // namespace

bool ReadRGBEComponent(const uint8_t*& p, const uint8_t* end, uint8_t* dest, size_t width) {
  size_t pos = 0;
  return DecodePackets(p, end, dest, pos, width) == TPackets::Done;
}

bool ReadRGBEComponent(TByteCursor& cache, uint8_t* dest, size_t width) {
  size_t pos = 0;
  for (;;) {
    const uint8_t* p = cache.Data();
    const TPackets result = DecodePackets(p, p + cache.Available(), dest, pos, width);
    cache.Advance(size_t(p - cache.Data()));
    if (result != TPackets::Short) return result == TPackets::Done;
    if (cache.Available() == cache.Left()) return false;  // the data ends inside a packet
    cache.Fetch(kMaxPacket);  // fewer than a packet are left in the window: more come
  }
}

THDRScanReader::THDRScanReader(size_t length)
    : FLength(length), FPlanes(length >= kMinRunLength && length <= kMaxRunLength ? 4 * length : 0) {}

bool THDRScanReader::NextIsRunLength(TByteCursor& cache) const {
  if (FPlanes.empty() || cache.Fetch(4) < 4) return false;
  const uint8_t* p = cache.Data();
  return p[0] == 2 && p[1] == 2 && (p[2] & 0x80) == 0;
}

uint64_t THDRScanReader::LeastBytes(bool runLength) const {
  // Each component takes at least two bytes per 127 pixels.
  if (runLength) return 4 + 4 * 2 * ((uint64_t(FLength) + 126) / 127);
  // A first pixel, then repeats of 8 more bits of count each.
  uint64_t bytes = 4;
  for (uint64_t rest = FLength - 1; rest != 0; rest >>= 8) bytes += 4;
  return bytes;
}

bool THDRScanReader::Read(TByteCursor& cache, uint32_t* words) {
  if (FPlanes.empty()) return ReadFlat(cache, words);
  if (cache.Fetch(4) < 4) return false;
  const uint8_t* p = cache.Data();
  // Radiance's own test: anything else starts with a pixel of its own.
  if (p[0] != 2 || p[1] != 2 || (p[2] & 0x80) != 0) return ReadFlat(cache, words);
  return ReadRunLength(cache, words);
}

bool THDRScanReader::ReadRunLength(TByteCursor& cache, uint32_t* words) {
  const uint8_t* marker = cache.Data();
  if (size_t(marker[2] << 8 | marker[3]) != FLength) return false;
  cache.Advance(4);
  uint8_t* planes = FPlanes.data();
  for (size_t c = 0; c < 4; ++c)  // red, green, blue, exponent
    if (!ReadRGBEComponent(cache, planes + c * FLength, FLength)) return false;
  const uint8_t* r = planes;
  const uint8_t* g = planes + FLength;
  const uint8_t* b = planes + 2 * FLength;
  const uint8_t* e = planes + 3 * FLength;
  for (size_t x = 0; x < FLength; ++x)
    words[x] = uint32_t(b[x]) | uint32_t(g[x]) << 8 | uint32_t(r[x]) << 16 | uint32_t(e[x]) << 24;
  return true;
}

// Flat pixels of R, G, B, E, where the old run-length form's 1, 1, 1, n
// repeats the pixel before n times, n shifted up 8 bits for each repeat that
// directly follows another. A repeat never reaches past the scanline.
bool THDRScanReader::ReadFlat(TByteCursor& cache, uint32_t* words) {
  size_t x = 0;
  unsigned shift = 0;
  while (x < FLength) {
    if (cache.Fetch(4) < 4) return false;
    const uint8_t* const start = cache.Data();
    const uint8_t* p = start;
    const uint8_t* const end = start + cache.Available() / 4 * 4;
    for (; p < end && x < FLength; p += 4) {
      if (p[0] != 1 || p[1] != 1 || p[2] != 1) {
        words[x++] = Word(p);
        shift = 0;
        continue;
      }
      if (x == 0) return false;  // nothing to repeat
      const uint64_t count = shift < 40 ? uint64_t(p[3]) << shift : (p[3] != 0 ? UINT64_MAX : 0);
      const size_t n = size_t(std::min<uint64_t>(count, FLength - x));
      std::fill_n(words + x, n, words[x - 1]);
      x += n;
      shift = std::min(shift + 8, 40u);
    }
    cache.Advance(size_t(p - start));
  }
  return true;
}
