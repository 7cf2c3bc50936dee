#pragma once
// TIFF through libtiff: the first picture of the file. 8- and 16-bit grey,
// grey with alpha, RGB and RGBA in strips or tiles, any compression libtiff
// decodes (none, LZW, deflate, PackBits, ...), classic and BigTIFF, are read
// straight into the bitmap; 16- and 32-bit float pictures are tone-mapped as
// OpenEXR pictures are (uFMXTIFFFloat.h); other layouts libtiff can turn into
// RGBA (palettes, 1-bit, CMYK, separate planes, YCbCr) go through its RGBA
// reader.

#include "uBitmap.h"
#include "uFMXProc.h"
#include "uPanoMetadata.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// Reads a TIFF from memory. False when libtiff reports any failure or the
// picture is refused (size, layout); the bitmap is then untouched. libtiff
// prints nothing.
bool ReadTIFF(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);

// Reads the file by strips or tiles; the whole file is never held. False
// also when the file cannot be opened. A picture that carries its position
// (XPOSITION, YPOSITION) and the size of the whole canvas (the Pixar full
// width and length tags), as a stitcher's cropped output does, tells canvas
// (when given) where on the canvas it lies.
bool LoadTIFF(const QString& fileName, TBitmap& bitmap, int64_t maxPixels = kMaxPixels,
              std::optional<TPanoCrop>* canvas = nullptr);
