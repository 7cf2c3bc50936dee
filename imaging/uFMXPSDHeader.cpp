#include "uFMXPSDHeader.h"

#include "uFMXProc.h"
#include "uReadFailure.h"

#include <string>
#include <cstring>
#include <string>

namespace {

bool DepthAllowed(uint16_t mode, uint16_t depth) {
  switch (mode) {
    case PSDModeBitmap:
      return depth == 1 || depth == 8;
    case PSDModeGrey:
    case PSDModeRGB:
      return depth == 1 || depth == 8 || depth == 16 || depth == 32;
    case PSDModeCMYK:
      return depth == 8 || depth == 16;  // Photoshop has no 32-bit CMYK
    default:
      return false;  // indexed, duotone, Lab, multichannel
  }
}

const char* ModeName(uint16_t mode) {
  switch (mode) {
    case PSDModeBitmap: return "bitmap";
    case PSDModeGrey: return "greyscale";
    case PSDModeRGB: return "RGB";
    case PSDModeCMYK: return "CMYK";
    case 2: return "indexed";
    case 7: return "multichannel";
    case 8: return "duotone";
    case 9: return "Lab";
    default: return "unknown";
  }
}

}  // namespace

bool ReadPSDLayout(const TByteSource& source, TPSDLayout& layout) {
  uint8_t head[26];
  if (source.ReadAt(0, head, sizeof head) != sizeof head || std::memcmp(head, "8BPS", 4) != 0)
    return NoteDamaged(kPlaceHeader);
  layout.Version = GetBE16(head + 4);
  // 6 reserved bytes
  layout.Channels = GetBE16(head + 12);
  layout.Height = int32_t(GetBE32(head + 14));  // signed in the format: large values are negative
  layout.Width = int32_t(GetBE32(head + 18));
  layout.Depth = GetBE16(head + 22);
  layout.Mode = GetBE16(head + 24);
  if (layout.Version != 1 && layout.Version != 2)
    return NoteNotSupported("Photoshop file version " + std::to_string(layout.Version));
  if (!DepthAllowed(layout.Mode, layout.Depth))
    return NoteNotSupported(std::string("Photoshop ") + ModeName(layout.Mode) + ", " + std::to_string(layout.Depth) +
                            " bits");
  // Nothing to read: a few bytes would ask for a white picture of any size.
  if (layout.Channels == 0 || (layout.Mode == PSDModeCMYK && layout.Channels < 4)) return NoteDamaged(kPlaceHeader);

  // Section lengths are 4 bytes, the layer section's 8 in a large document.
  const uint64_t size = source.Size();
  uint64_t pos = sizeof head;
  const auto length = [&](unsigned bytes, uint64_t& value) {
    uint8_t b[8];
    if (size - pos < bytes || source.ReadAt(pos, b, bytes) != bytes) return false;
    value = bytes == 8 ? uint64_t(GetBE32(b)) << 32 | GetBE32(b + 4) : GetBE32(b);
    pos += bytes;
    return true;
  };
  const auto skip = [&](uint64_t bytes) {
    if (bytes > size - pos) return false;  // the image data must follow
    pos += bytes;
    return true;
  };
  uint64_t colorModeLength, resourcesLength, layersLength;
  // Indexed and duotone keep their palettes here and are refused by their
  // mode above; Photoshop's 32-bit documents keep data the composite does
  // not need.
  if (!length(4, colorModeLength) || !skip(colorModeLength) || !length(4, resourcesLength))
    return NoteDamaged(kPlaceHeader);
  layout.ResourcesStart = pos;
  layout.ResourcesLength = resourcesLength;
  if (!skip(resourcesLength) || !length(layout.Version == 2 ? 8 : 4, layersLength)) return NoteDamaged(kPlaceHeader);
  // Shorter lengths leave their bytes in place.
  if (layersLength >= 6 && !skip(layersLength)) return NoteDamaged(kPlaceHeader);

  uint8_t code[2];
  if (size - pos < 2 || source.ReadAt(pos, code, 2) != 2) return NoteDamaged(kPlaceHeader);
  layout.Compression = GetBE16(code);
  if (layout.Compression > PSDZipPredicted)
    return NoteNotSupported("Photoshop compression " + std::to_string(layout.Compression));
  layout.DataStart = pos + 2;
  return true;
}
