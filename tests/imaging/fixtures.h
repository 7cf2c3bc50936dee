#pragma once
// Tiny hand-made picture files for the reader tests.

#include "uBitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void Append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
inline void PutLE16(Bytes& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void PutBE16(Bytes& out, unsigned v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
inline void PutBE32(Bytes& out, uint32_t v) {
  PutBE16(out, v >> 16);
  PutBE16(out, v & 0xFFFF);
}

// The pixel at (x, y) as $AARRGGBB.
inline uint32_t PixelAt(const TBitmap& bitmap, int x, int y) {
  return reinterpret_cast<const uint32_t*>(bitmap.Image().constScanLine(y))[x];
}

// Fills picture with the bytes B, G, R, A that pixel(x, y, p) puts at p: the
// source a writer test saves.
template <typename Pixel>
void Paint(TBitmap& picture, Pixel pixel) {
  TBitmapData data;
  ASSERT_TRUE(picture.Map(TMapAccess::Write, data));
  for (int y = 0; y < data.Height; ++y)
    for (int x = 0; x < data.Width; ++x) pixel(x, y, data.GetScanline(y) + 4 * x);
  picture.Unmap(data);
}

// Expects back to hold saved's pixels, each with the bits of set added (the
// alpha of a writer that keeps none). name tells the case.
inline void ExpectReadBack(const TBitmap& back, const TBitmap& saved, uint32_t set, const std::string& name) {
  ASSERT_EQ(back.Width(), saved.Width()) << name;
  ASSERT_EQ(back.Height(), saved.Height()) << name;
  for (int y = 0; y < saved.Height(); ++y)
    for (int x = 0; x < saved.Width(); ++x)
      ASSERT_EQ(PixelAt(back, x, y), PixelAt(saved, x, y) | set) << name << " at " << x << "," << y;
}

// Reads file with read(file, bitmap) into a 1 x 1 bitmap of a known colour and
// expects a refusal that leaves the bitmap as it was.
template <typename Read>
void ExpectRefusedUntouched(const char* name, const Bytes& file, Read read) {
  TBitmap bitmap(1, 1);
  bitmap.Clear(0xFF123456);
  EXPECT_FALSE(read(file, bitmap)) << name;
  ASSERT_EQ(bitmap.Width(), 1) << name;
  ASSERT_EQ(bitmap.Height(), 1) << name;
  EXPECT_EQ(PixelAt(bitmap, 0, 0), 0xFF123456u) << name;
}

// An 18-byte TGA header with an empty image ID.
inline Bytes TgaHeader(uint8_t type, int width, int height, uint8_t depth, uint8_t descriptor) {
  Bytes out = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLE16(out, unsigned(width));
  PutLE16(out, unsigned(height));
  out.push_back(depth);
  out.push_back(descriptor);
  return out;
}

// A PSD file up to and including the compression code.
inline Bytes PsdHead(uint16_t channels, uint32_t width, uint32_t height, uint16_t depth, uint16_t mode,
                     uint16_t compression, uint16_t version = 1) {
  Bytes out = {'8', 'B', 'P', 'S'};
  PutBE16(out, version);
  out.insert(out.end(), 6, 0);
  PutBE16(out, channels);
  PutBE32(out, height);
  PutBE32(out, width);
  PutBE16(out, depth);
  PutBE16(out, mode);
  PutBE32(out, 0);  // colour-mode data
  PutBE32(out, 0);  // resources
  PutBE32(out, 0);  // layers
  PutBE16(out, compression);
  return out;
}

// A Radiance header with the given extra lines and resolution line.
inline Bytes HdrHeader(const std::string& lines, const std::string& resolution) {
  Bytes out;
  Append(out, "#?RADIANCE\n" + lines + "\n" + resolution + "\n");
  return out;
}

// One run-length scanline where every pixel has the same R, G, B, E bytes
// (runs of at most 127).
inline Bytes HdrUniformLine(int width, std::initializer_list<uint8_t> rgbe) {
  Bytes out = {2, 2, uint8_t(width >> 8), uint8_t(width)};
  for (const uint8_t value : rgbe) {
    for (int left = width; left > 0;) {
      const int run = left < 127 ? left : 127;
      out.push_back(uint8_t(128 + run));
      out.push_back(value);
      left -= run;
    }
  }
  return out;
}

// One scanline of per-pixel values, each component as literals of <= 128.
inline Bytes HdrLiteralLine(const std::vector<std::array<uint8_t, 4>>& pixels) {
  const int width = int(pixels.size());
  Bytes out = {2, 2, uint8_t(width >> 8), uint8_t(width)};
  for (int c = 0; c < 4; ++c) {
    for (int x = 0; x < width;) {
      const int n = width - x < 128 ? width - x : 128;
      out.push_back(uint8_t(n));
      for (int i = 0; i < n; ++i) out.push_back(pixels[size_t(x + i)][size_t(c)]);
      x += n;
    }
  }
  return out;
}
