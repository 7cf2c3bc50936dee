#pragma once
// Photoshop PSD: reads the composite image (version 1, 1 or 8 bits per
// channel, bitmap, greyscale or RGB, raw or PackBits rows) and writes 8-bit
// RGB files.

#include "uBitmap.h"
#include "uFMXProc.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the composite image from memory. False when the file is refused
// (header, no channels, colour-mode data, zip-compressed data, size, raw data
// cut short, packed data whose byte-count table is cut short or that could
// not fill the picture even at PackBits' best ratio); the bitmap is then
// untouched. Bytes the packed data does not deliver (cut short, or rows that
// unpack short) leave that part of the picture white.
bool ReadPSD(const uint8_t* data, size_t size, TBitmap& bitmap, int64_t maxPixels = kMaxPixels);

// Throws EImageFileError when the file cannot be read.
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
