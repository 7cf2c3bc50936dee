#pragma once
// Photoshop PSD and large-document PSB files: reads the composite image
// (versions 1 and 2; 1, 8, 16 and 32 bits per channel; bitmap, greyscale,
// RGB and CMYK; raw, PackBits and zip rows) and writes 8-bit RGB PSD files.
// Layers are never read: only the merged picture in the last section.

#include "uBitmap.h"
#include "uFMXProc.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class TByteSource;

// Reads the composite image from the source into picture, on every core.
// False when the file is refused (header, kind (indexed, duotone, Lab,
// multichannel), no channels, size, raw data cut short, packed data whose
// byte-count table is cut short or that could not fill the picture even at
// PackBits' best ratio, zip data too short for the picture at deflate's best
// ratio, a corrupt zip stream or one that holds more than the picture);
// picture is then untouched. Bytes the packed or zip data does not deliver
// (cut short, or rows that unpack short) leave that part of the picture white.
//
// 16-bit samples become bytes as (v x 255 + 32767) / 65535; 32-bit float
// colours are tone-mapped as Radiance pictures are (gamma 2.2), float alpha
// is clamped to 0..1. CMYK bytes are stored as 255 - ink, giving
// R = C' x K' / 255 rounded, likewise G and B. Greyscale takes its second
// channel as alpha, RGB its fourth, CMYK its fifth; alpha is not
// premultiplied and the colour bytes are kept as stored.
bool DecodePSD(const TByteSource& source, QImage& picture, int64_t maxPixels = kMaxPixels);

// The same from memory.
bool ReadPSD(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);

// PSD and PSB alike (the version in the header tells them apart), read from
// the file in sections. Throws EImageFileError when the file cannot be read.
bool LoadPSD(const QString& fileName, TBitmap& bitmap);

// An 8-bit RGB file without alpha, PackBits rows; false when a packed row
// would not fit the format's 16-bit byte counts.
bool WritePSD(const TBitmap& bitmap, std::vector<uint8_t>& out);
// False also when the file cannot be written in full.
bool SavePSD(const QString& fileName, const TBitmap& bitmap);

// PackBits of one row, appended to out.
void PackBitsEncode(const uint8_t* row, size_t count, std::vector<uint8_t>& out);
// Unpacks count packed bytes into at most capacity bytes of dst; returns the
// bytes produced. Packets that overrun either side are cut off.
size_t PackBitsDecode(const uint8_t* src, size_t count, uint8_t* dst, size_t capacity);
