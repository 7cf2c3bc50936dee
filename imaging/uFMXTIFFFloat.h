#pragma once
// Float TIFF through libtiff: 16- and 32-bit IEEE samples (the HDR output of
// stitchers, blenders and image editors), grey or RGB with or without alpha,
// strips or tiles, one plane or separate planes, any compression and
// predictor libtiff decodes (the floating-point predictor included). The
// colours are tone-mapped by the OpenEXR reader's rule (uFMXHDRTone.h); alpha
// is kept, clamped to 0..1. Read in bands, twice (the mean luminance comes
// first): a float copy of the picture is never held.

#include <QImage>

#include <tiffio.h>

// Whether the picture's samples are floats (of any width).
bool IsFloatTIFF(TIFF* tif);

// Reads the picture into image, which has its size. False when the layout is
// refused or libtiff fails to decode a strip or tile.
bool ReadFloatTIFF(TIFF* tif, QImage& image);
