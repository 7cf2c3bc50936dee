#pragma once
// Radiance RGBE pictures, tone-mapped to 8 bits per channel: run-length,
// old run-length and flat scanlines, in any of the eight scan orders.

#include "uBitmap.h"
#include "uFMXHDRTone.h"
#include "uFMXProc.h"
#include "uByteCursor.h"

#include <QString>

#include <cstddef>
#include <cstdint>

struct THDRHeader {
  int64_t Width = 0;
  int64_t Height = 0;
  // The display gamma: the header's GAMMA, or its reciprocal when below 1.
  double Gamma = kHDRGamma;
  // The scan order of the resolution line, on a picture whose origin is its
  // bottom-left corner with y upward: "-Y H +X W" is rows top to bottom,
  // each left to right; "+X W +Y H" is columns left to right, each bottom up.
  bool ColumnScan = false;  // X comes first: each scanline is a column
  bool XDecreasing = false;
  bool YDecreasing = true;
};

// Parses the header and resolution line from the cache's position and leaves
// the cache at the first scanline.
bool ReadHDRHeader(TByteCursor& cache, THDRHeader& header);
// The same from memory; headerEnd receives the offset of the first scanline.
bool ReadHDRHeader(const uint8_t* data, size_t size, THDRHeader& header, size_t& headerEnd);

// Decodes one component of one run-length scanline from p (advanced) into
// width bytes. False on overrun of the width or the data.
bool ReadRGBEComponent(const uint8_t*& p, const uint8_t* end, uint8_t* dest, size_t width);

// Decodes and tone-maps a picture from the cache's position. A refused
// header or size leaves the bitmap untouched; a scanline that fails gives
// false with the bitmap already holding the scanlines before it, the rest
// black.
bool ReadHDR(TByteCursor& cache, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);
// The same from memory.
bool ReadHDR(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);

// Reads the file through a bounded cache. Throws EImageFileError when the
// file cannot be read.
bool LoadHDR(const QString& fileName, TBitmap& bitmap);
