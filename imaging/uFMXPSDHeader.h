#pragma once
// Photoshop PSD and large-document PSB files: the header and section walk up
// to the composite image data.

#include "uByteSource.h"

#include <cstddef>
#include <cstdint>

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
bool ReadPSDLayout(const TByteSource& source, TPSDLayout& layout);
