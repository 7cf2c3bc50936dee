#pragma once
// Truevision TGA, raw or run-length encoded: 15-, 16-, 24- and 32-bit true
// colour, 8-bit grey and 16-bit grey with alpha, 8-bit colour-mapped; with
// the TGA 2.0 extension area (author, date stamp, job name, key colour,
// aspect ratio, gamma). The writer writes 24- and 32-bit true colour.

#include "uBitmap.h"
#include "uFMXProc.h"
#include "uByteCursor.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Header and extension values of one TGA file.
struct TTGAParamsVals {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t OriginalWidth = 0;
  int32_t OriginalHeight = 0;
  int32_t BitsPerSample = 0;
  int32_t SamplesPerPixel = 0;
  bool AlphaUsed = false;      // writer: 32 bits per pixel with alpha
  bool TGA_Compressed = false;  // reader: image types 9 to 11; writer: RLE 24-bit rows
  std::string TGA_Descriptor;   // the image ID field
  std::string TGA_Author;
  double TGA_Date = 0;  // days since 30 December 1899, fraction = time of day
  std::string TGA_ImageName;
  TRGB TGA_Background;
  double TGA_AspectRatio = 0;
  double TGA_Gamma = 0;

  void ResetInfo();
};

// Reads one TGA image from the start of the cache. False when the header is
// refused, the size is not allowed or the data is cut short; the bitmap is
// then untouched.
bool ReadTGA(TByteCursor& cache, TBitmap& bitmap, TTGAParamsVals& params, int64_t maxPixels = kMaxPixels);
// The same from memory.
bool ReadTGA(const uint8_t* data, size_t size, TBitmap& bitmap, TTGAParamsVals& params,
             int64_t maxPixels = kMaxPixels);
bool ReadTGA(const uint8_t* data, size_t size, TBitmap& bitmap);

// Reads a file through a bounded cache; Author receives the file's author
// name (empty without an extension area). Throws EImageFileError when the
// file cannot be read.
bool LoadTGA(const QString& fileName, TBitmap& bitmap, QString& author);

// Encodes the bitmap; false when its size does not fit the format (65535).
bool WriteTGA(const TBitmap& bitmap, TTGAParamsVals& params, std::vector<uint8_t>& out);
// False when the size does not fit or the file cannot be written in full.
bool SaveTGA(const QString& fileName, const TBitmap& bitmap, const QString& author, bool hasAlpha);

// The run-length packets of one row of 24-bit pixels (B, G, R triples).
void EncodeTGARow(const uint8_t* bgr, int width, std::vector<uint8_t>& out);

// Date-time values as days since 30 December 1899.
double TGADateToday();
