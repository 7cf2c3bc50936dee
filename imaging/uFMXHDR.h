#pragma once
// Radiance RGBE pictures (run-length scanlines, -Y H +X W), tone-mapped to
// 8 bits per channel.

#include "uBitmap.h"
#include "uFMXProc.h"

#include <QString>

#include <cstddef>
#include <cstdint>

struct THDRHeader {
  int64_t Width = 0;
  int64_t Height = 0;
  double Gamma = 2.2;
};

// Parses the header and resolution line; headerEnd receives the offset of
// the first scanline.
bool ReadHDRHeader(const uint8_t* data, size_t size, THDRHeader& header, size_t& headerEnd);

// Decodes one component of one scanline from p (advanced) into width bytes.
// False on overrun of the width or the data.
bool ReadRGBEComponent(const uint8_t*& p, const uint8_t* end, uint8_t* dest, size_t width);

// Decodes and tone-maps a picture from memory. A refused header or size
// leaves the bitmap untouched; a scanline that fails gives false with the
// bitmap already holding the lines before it.
bool ReadHDR(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);

// Throws EImageFileError when the file cannot be read.
bool LoadHDR(const QString& fileName, TBitmap& bitmap);
