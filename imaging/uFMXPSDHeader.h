#pragma once
// Photoshop PSD and large-document PSB files: where the reader's bytes come
// from, and the header and section walk up to the composite image data.

#include "uFileName.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Random access to a file's bytes, from any number of threads at once.
class TPSDSource {
 public:
  virtual ~TPSDSource() = default;
  uint64_t Size() const { return FSize; }
  // Copies up to count bytes from offset into dst; returns how many there
  // were (fewer at the end of the file).
  virtual size_t ReadAt(uint64_t offset, uint8_t* dst, size_t count) const = 0;
  // Whether a read failed for another reason than the end of the file.
  bool Failed() const { return FFailed.load(); }

 protected:
  uint64_t FSize = 0;
  mutable std::atomic<bool> FFailed{false};
};

class TPSDMemorySource final : public TPSDSource {
 public:
  TPSDMemorySource(const uint8_t* data, size_t size) : FData(data) { FSize = size; }
  size_t ReadAt(uint64_t offset, uint8_t* dst, size_t count) const override;

 private:
  const uint8_t* FData;
};

// Reads with pread, so that the threads share one descriptor.
class TPSDFileSource final : public TPSDSource {
 public:
  explicit TPSDFileSource(const QString& fileName);  // throws EImageFileError
  size_t ReadAt(uint64_t offset, uint8_t* dst, size_t count) const override;

 private:
  TReadOnlyFile FFile;
};

enum TPSDColorMode : uint16_t { PSDModeBitmap = 0, PSDModeGrey = 1, PSDModeRGB = 3, PSDModeCMYK = 4 };
enum TPSDCompression : uint16_t { PSDRaw = 0, PSDPackBits = 1, PSDZip = 2, PSDZipPredicted = 3 };

// What the header and the sections before the image data say.
struct TPSDLayout {
  uint16_t Version = 1;  // 2: large document (PSB)
  uint16_t Channels = 0;
  uint16_t Depth = 0;
  uint16_t Mode = 0;
  uint16_t Compression = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  uint64_t DataStart = 0;  // the first byte after the compression code
  uint64_t ResourcesStart = 0;  // the image resources' blocks
  uint64_t ResourcesLength = 0;

  // Bytes of one channel's row: (width x depth + 7) / 8.
  uint64_t RowLength() const { return (uint64_t(Width) * Depth + 7) / 8; }
  // Bytes of one PackBits byte count: 2, or 4 in a large document.
  unsigned CountSize() const { return Version == 2 ? 4 : 2; }
};

// The widest and tallest large document.
inline constexpr int64_t kPSBMaxSide = 300000;

// Walks the header, the colour-mode data, the image resources and the layer
// and mask information (skipped by their lengths, never read) to the
// compression code. False for a file the reader does not
// take: its kind, or sections that run past the end of the file. Picture
// sizes are not checked here.
bool ReadPSDLayout(const TPSDSource& source, TPSDLayout& layout);
