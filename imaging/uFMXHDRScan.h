#pragma once
// Scanlines of Radiance RGBE pictures, for the reader in uFMXHDR.cpp. A
// scanline becomes words in the bitmap's layout: the B, G, R mantissas in
// the low three bytes and the shared exponent in the top byte, tone-mapped
// in place once the whole picture is known.

#include "uByteCursor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class THDRScanReader {
 public:
  // Throws std::bad_alloc.
  explicit THDRScanReader(size_t length);

  // Whether the next scanline starts with a run-length marker: then every
  // scanline is taken to be run-length encoded when the size of the data
  // is checked.
  bool NextIsRunLength(TByteCursor& cache) const;
  // The least bytes each scanline takes: run-length, or flat and old
  // run-length with the longest repeats.
  uint64_t LeastBytes(bool runLength) const;

  // Decodes the next scanline into length words; false when it is cut short
  // or overruns its length.
  bool Read(TByteCursor& cache, uint32_t* words);

 private:
  bool ReadRunLength(TByteCursor& cache, uint32_t* words);
  bool ReadFlat(TByteCursor& cache, uint32_t* words);

  size_t FLength;
  std::vector<uint8_t> FPlanes;  // R, G, B, E of a run-length scanline
};

// Decodes one component of a run-length scanline into width bytes.
bool ReadRGBEComponent(TByteCursor& cache, uint8_t* dest, size_t width);
