#pragma once
// The stored pixel forms of TGA files and the row decoder over them, for the
// reader in uFMXTGA.cpp only. Each form turns its stored bytes into the
// bitmap's B, G, R, A words; Bytes is the size of one stored pixel.

#include "uFMXProc.h"
#include "uByteCursor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// 24-bit B, G, R: opaque.
struct TTGABgr24 {
  static constexpr size_t Bytes = 3;
  uint32_t One(const uint8_t* p) const { return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
  void Many(const uint8_t* src, uint32_t* dst, size_t count) const {
    size_t i = 0;
    for (; i + 1 < count; ++i) {  // a 4-byte load stays inside: another pixel follows
      uint32_t v;
      std::memcpy(&v, src + 3 * i, 4);
      dst[i] = v | 0xFF000000u;
    }
    if (i < count) dst[i] = One(src + 3 * i);
  }
};

// 32-bit B, G, R, A: the stored alpha.
struct TTGABgra32 {
  static constexpr size_t Bytes = 4;
  uint32_t One(const uint8_t* p) const { return GetLE32(p); }
  void Many(const uint8_t* src, uint32_t* dst, size_t count) const { std::memcpy(dst, src, count * 4); }
};

// 5 bits to 8 as ImageMagick, Pillow and stb_image all scale them: v * 255 / 31,
// the fraction dropped.
inline constexpr std::array<uint8_t, 32> kTGAFiveBits = [] {
  std::array<uint8_t, 32> bytes{};
  for (unsigned v = 0; v < 32; ++v) bytes[v] = uint8_t(v * 255 / 31);
  return bytes;
}();

// 16 bits, little-endian: blue in the low 5, then green, red, and the
// attribute bit, which is alpha (set: opaque) only when Alpha says so.
struct TTGARgb555 {
  static constexpr size_t Bytes = 2;
  bool Alpha = false;
  uint32_t One(const uint8_t* p) const {
    const unsigned v = GetLE16(p);
    const uint32_t a = !Alpha || (v & 0x8000) != 0 ? 0xFF000000u : 0;
    const uint32_t r = kTGAFiveBits[v >> 10 & 31], g = kTGAFiveBits[v >> 5 & 31], b = kTGAFiveBits[v & 31];
    return a | r << 16 | g << 8 | b;
  }
  void Many(const uint8_t* src, uint32_t* dst, size_t count) const {
    for (size_t i = 0; i < count; ++i) dst[i] = One(src + 2 * i);
  }
};

// 8-bit grey: opaque.
struct TTGAGrey8 {
  static constexpr size_t Bytes = 1;
  uint32_t One(const uint8_t* p) const { return 0xFF000000u | uint32_t(p[0]) * 0x010101u; }
  void Many(const uint8_t* src, uint32_t* dst, size_t count) const {
    for (size_t i = 0; i < count; ++i) dst[i] = One(src + i);
  }
};

// Grey then alpha, a byte each: the stored alpha.
struct TTGAGreyAlpha16 {
  static constexpr size_t Bytes = 2;
  uint32_t One(const uint8_t* p) const { return uint32_t(p[1]) << 24 | uint32_t(p[0]) * 0x010101u; }
  void Many(const uint8_t* src, uint32_t* dst, size_t count) const {
    for (size_t i = 0; i < count; ++i) dst[i] = One(src + 2 * i);
  }
};

// 8-bit indices into a colour map already turned into words.
struct TTGAMapped8 {
  static constexpr size_t Bytes = 1;
  const uint32_t* Map = nullptr;  // 256 words
  uint32_t One(const uint8_t* p) const { return Map[p[0]]; }
  void Many(const uint8_t* src, uint32_t* dst, size_t count) const {
    for (size_t i = 0; i < count; ++i) dst[i] = Map[src[i]];
  }
};

// Decodes rows of one form from the cache; packets of the run-length form
// may run over a row's end into the next row.
template <typename TPixels>
class TTGARowDecoder {
 public:
  TTGARowDecoder(TByteCursor& cache, TPixels pixels) : FCache(cache), FPixels(pixels) {}

  bool RawRow(uint32_t* dst, size_t width) {
    constexpr size_t B = TPixels::Bytes;
    for (size_t x = 0; x < width;) {
      const size_t want = std::min((width - x) * B, TByteCursor::kMinCapacity);
      const size_t n = std::min(width - x, FCache.Fetch(want) / B);
      if (n == 0) return false;  // cut short
      FPixels.Many(FCache.Data(), dst + x, n);
      FCache.Advance(n * B);
      x += n;
    }
    return true;
  }

  bool PackedRow(uint32_t* dst, size_t width) {
    constexpr size_t B = TPixels::Bytes;
    constexpr size_t kPacket = 1 + 128 * B;  // header and the most pixels
    static_assert(kPacket <= TByteCursor::kMinCapacity);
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
        if (FCache.Available() < kPacket && FCache.Fetch(kPacket) == 0) return false;
        const uint8_t header = FCache.Data()[0];
        FCache.Advance(1);
        count = (header & 0x7F) + 1u;
        run = (header & 0x80) != 0;
        if (run) {
          if (FCache.Available() < B) return false;
          value = FPixels.One(FCache.Data());
          FCache.Advance(B);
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
        if (FCache.Available() < count * B && FCache.Fetch(count * B) < count * B) return false;
        FPixels.Many(FCache.Data(), dst + x, count);
        FCache.Advance(count * B);
      }
      x += count;
    }
    return true;
  }

 private:
  TByteCursor& FCache;
  TPixels FPixels;
  size_t FPendingCount = 0;
  bool FPendingRun = false;
  uint32_t FPendingValue = 0;
};
