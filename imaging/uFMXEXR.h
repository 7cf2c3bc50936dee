#pragma once
// OpenEXR through OpenEXR's own library: the first part's colour channels
// as a compositor chooses them (uFMXEXRChannels.h: plain R, G, B, luminance
// with chroma, or Y; else a layer's R, G, B), half or float, scanline or
// tiled, tone-mapped to 8 bits by the rule of the Radiance reader
// (uFMXHDRTone.h) with its default gamma. The result is opaque, as a Radiance
// picture is.

#include "uBitmap.h"
#include "uFMXProc.h"
#include "uPanoMetadata.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// Reads an OpenEXR file from memory. False when the library reports any
// failure or the picture is refused; the bitmap is then untouched.
bool ReadEXR(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);

// Reads the file in bands of rows, twice (the mean luminance comes first);
// the whole file and a float copy of the picture are never held. False also
// when the file cannot be opened. The picture is its data window; when that
// lies inside a larger display window, canvas (when given) is told where:
// the picture is that part of a larger panorama.
bool LoadEXR(const QString& fileName, TBitmap& bitmap, int64_t maxPixels = kMaxPixels,
             std::optional<TPanoCrop>* canvas = nullptr);
