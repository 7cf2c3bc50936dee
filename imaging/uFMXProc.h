#pragma once
// Pixel and byte helpers shared by the picture readers and writers.

#include "uByteSource.h"
#include "uFileFormats.h"

#include <QImage>
#include <QString>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// One colour in the byte order of the bitmap's pixels.
struct TRGB {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;

  static TRGB Make(uint8_t r, uint8_t g, uint8_t b) { return TRGB{b, g, r}; }
  bool operator==(const TRGB&) const = default;
};

// No reader builds a picture of more pixels than this (2 GiB of B, G, R, A);
// sizes come from files and are never trusted beyond it.
inline constexpr int64_t kMaxPixels = int64_t{1} << 29;

// The widest picture Qt takes: a row's bits (32 a pixel) must fit an int.
inline constexpr int64_t kMaxPictureWidth = (int64_t{INT_MAX} - 31) / 32;

// Width and height both positive, the width at most kMaxPictureWidth and
// their product within maxPixels. Every reader asks this before allocating.
bool PictureSizeAllowed(int64_t width, int64_t height, int64_t maxPixels);

// A new, uninitialised picture in the shared layout; throws std::bad_alloc
// when the pixels cannot be had.
QImage NewPicture(int width, int height);

// Memory whose pages are all mapped at once, in huge pages where the system
// has them: on big pictures one call is far cheaper than a page fault for
// every 4 KiB touched.
class TPages {
 public:
  TPages() = default;
  explicit TPages(size_t bytes);  // throws std::bad_alloc
  ~TPages();
  TPages(TPages&& other) noexcept;
  TPages& operator=(TPages&& other) noexcept;

  uint8_t* Data() const { return FData; }
  // Hands the pages to the caller, who unmaps them with Unmap.
  uint8_t* Release(size_t& bytes);
  static void Unmap(void* data, size_t bytes);

 private:
  uint8_t* FData = nullptr;
  size_t FBytes = 0;
};

// Writes all bytes or reports false, through SaveFileAtomically (uSaveFile.h):
// a failure leaves an existing file as it was.
bool WriteWholeFile(const QString& fileName, const std::vector<uint8_t>& bytes);

// Who decodes the file, from its name alone (the extension after the last
// '/', ASCII letters folded); the file is not opened. None for a name the
// table does not know.
TFormatKind GetImageKind(const QString& fileName);

// The table's row for the file name, or null.
const TFileFormat* FindFileFormat(const QString& fileName);

// The extension of a Linux path by the format table's rule (uFileFormats.h): from
// the last '.' after the last '/', dot included; empty when there is none.
QString ExtractFileExt(const QString& fileName);

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Appends numbers to a byte vector; the writers build whole files this way.
class TByteSink {
 public:
  std::vector<uint8_t> Bytes;

  size_t Position() const { return Bytes.size(); }
  void Put8(uint8_t v) { Bytes.push_back(v); }
  void PutLE16(uint32_t v);
  void PutLE32(uint32_t v);
  void PutBE16(uint32_t v);
  void PutBE32(uint32_t v);
  void Put(const void* data, size_t size);
  void PutZeros(size_t count) { Bytes.resize(Bytes.size() + count, 0); }
  void SetBE16At(size_t pos, uint32_t v);
  void SetBE32At(size_t pos, uint32_t v);
  void SetLE16At(size_t pos, uint32_t v);
};
