#pragma once
// OpenEXR through OpenEXR's own library: the first part's R, G, B (or Y)
// channels, half or float, scanline or tiled, tone-mapped to 8 bits by the
// rule of the Radiance reader (uFMXHDRTone.h) with its default gamma. The
// result is opaque, as a Radiance picture is.

#include "uBitmap.h"
#include "uFMXProc.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Reads an OpenEXR file from memory. False when the library reports any
// failure or the picture is refused; the bitmap is then untouched.
bool ReadEXR(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);

// Reads the file in bands of rows, twice (the mean luminance comes first);
// the whole file and a float copy of the picture are never held. False also
// when the file cannot be opened.
bool LoadEXR(const QString& fileName, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);
