#pragma once
// What the samples of a TIFF picture are, as both of its direct readers
// (integer and float) take them.

#include <tiffio.h>

#include <cstdint>

struct TTIFFSamples {
  uint16_t Samples = 1;     // per pixel
  bool Grey = false;        // else RGB
  bool Inverted = false;    // grey with 0 as white
  bool Alpha = false;       // the sample after the colour
  bool Associated = false;  // colour premultiplied by alpha
};

// Grey or RGB, with their extra samples declared; false for other colour
// models (palettes, CMYK, YCbCr, ...).
bool ReadTIFFSamples(TIFF* tif, TTIFFSamples& samples);
