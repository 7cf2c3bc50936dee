#include "uFMXTIFFFloat.h"

#include "uFMXHDR.h"
#include "uFMXHDRTone.h"
#include "uFMXTIFFSamples.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// libtiff's strip and tile buffers are bounded by its own allocation limit;
// a band of separate planes holds one such buffer per plane.
constexpr uint16_t kMaxPlanes = 8;

struct TFloatLayout : TTIFFSamples {
  uint16_t Bytes = 4;   // per sample: 2 (half) or 4
  uint16_t Planes = 1;  // 1, or Samples when every sample has its own plane
  // Bytes of one pixel in one plane.
  size_t PixelBytes() const { return size_t(Bytes) * (Planes == 1 ? Samples : 1); }
};

bool FloatLayout(TIFF* tif, TFloatLayout& layout) {
  uint16_t bits = 0, planar = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if ((bits != 16 && bits != 32) || !ReadTIFFSamples(tif, layout) || layout.Inverted) return false;
  layout.Bytes = uint16_t(bits / 8);
  layout.Planes = planar == PLANARCONFIG_SEPARATE ? layout.Samples : 1;
  return layout.Planes <= kMaxPlanes;
}

float SampleAt(const uint8_t* at, uint16_t bytes) {
  if (bytes == 2) {
    uint16_t bits;
    std::memcpy(&bits, at, 2);
    half value;
    value.setBits(bits);
    return float(value);
  }
  float value;
  std::memcpy(&value, at, 4);
  return value;
}

// One row of a band: each plane's samples for the row's pixels.
using TRowUse = std::function<void(uint32_t y, const uint8_t* const* planes)>;

// Decodes the picture band by band (a strip, or a row of tiles, of every
// plane) and hands each row to use, top to bottom.
bool ForEachRow(TIFF* tif, const TFloatLayout& layout, uint32_t width, uint32_t height, const TRowUse& use) {
  const uint64_t rowBytes = uint64_t(width) * layout.PixelBytes();
  uint32_t bandRows = 0, tileWidth = 0;
  const bool tiled = TIFFIsTiled(tif);
  if (tiled) {
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows) ||
        tileWidth == 0 || bandRows == 0)
      return false;
    if (uint64_t(TIFFTileSize64(tif)) != uint64_t(tileWidth) * bandRows * layout.PixelBytes()) return false;
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = std::clamp<uint32_t>(bandRows, 1, height);
    if (uint64_t(TIFFScanlineSize64(tif)) != rowBytes) return false;
  }
  bandRows = std::min(bandRows, height);
  // libtiff refuses strips and tiles larger than its limit; the band is no larger.
  const uint64_t planeBytes = rowBytes * bandRows;
  if (planeBytes > (uint64_t{1} << 30)) return false;

  std::vector<std::vector<uint8_t>> bands(layout.Planes, std::vector<uint8_t>(planeBytes));
  std::vector<uint8_t> tile(tiled ? size_t(tileWidth) * bandRows * layout.PixelBytes() : 0);
  std::vector<const uint8_t*> rows(layout.Planes);
  for (uint32_t y = 0; y < height; y += bandRows) {
    const uint32_t count = std::min(bandRows, height - y);
    for (uint16_t plane = 0; plane < layout.Planes; ++plane) {
      uint8_t* band = bands[plane].data();
      if (!tiled) {
        const tmsize_t want = tmsize_t(rowBytes * count);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, plane), band, want) < want) return false;
        continue;
      }
      const size_t tileRowBytes = size_t(tileWidth) * layout.PixelBytes();
      for (uint32_t x = 0; x < width; x += tileWidth) {
        const tmsize_t want = tmsize_t(tile.size());
        if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, plane), tile.data(), want) < want) return false;
        const size_t columns = std::min(tileWidth, width - x) * layout.PixelBytes();
        for (uint32_t r = 0; r < count; ++r)
          std::memcpy(band + r * rowBytes + x * layout.PixelBytes(), tile.data() + r * tileRowBytes, columns);
      }
    }
    for (uint32_t r = 0; r < count; ++r) {
      for (uint16_t plane = 0; plane < layout.Planes; ++plane) rows[plane] = bands[plane].data() + r * rowBytes;
      use(y + r, rows.data());
    }
  }
  return true;
}

// A row's pixels as R, G, B, A floats, the colours no longer premultiplied.
void RowToRGBA(const TFloatLayout& layout, const uint8_t* const* planes, uint32_t width, float* out) {
  const uint16_t colours = layout.Grey ? 1 : 3;
  const auto sample = [&](uint32_t x, uint16_t s) {
    if (layout.Planes == 1) return SampleAt(planes[0] + (size_t(x) * layout.Samples + s) * layout.Bytes, layout.Bytes);
    return SampleAt(planes[s] + size_t(x) * layout.Bytes, layout.Bytes);
  };
  for (uint32_t x = 0; x < width; ++x, out += 4) {
    for (uint16_t c = 0; c < 3; ++c) out[c] = sample(x, layout.Grey ? 0 : c);
    const float alpha = layout.Alpha ? sample(x, colours) : 1.0f;
    out[3] = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
    if (layout.Associated)
      for (uint16_t c = 0; c < 3; ++c) out[c] = out[3] > 0 ? out[c] / out[3] : 0.0f;
  }
}

}  // namespace

bool IsFloatTIFF(TIFF* tif) {
  uint16_t format = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  return format == SAMPLEFORMAT_IEEEFP;
}

bool ReadFloatTIFF(TIFF* tif, QImage& image) {
  TFloatLayout layout;
  if (!FloatLayout(tif, layout)) return false;
  const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
  std::vector<float> rgba(size_t(width) * 4);

  double sum = 0;  // in pixel order, as the OpenEXR reader sums
  const bool summed = ForEachRow(tif, layout, width, height, [&](uint32_t, const uint8_t* const* planes) {
    RowToRGBA(layout, planes, width, rgba.data());
    for (uint32_t x = 0; x < width; ++x) {
      const float* p = rgba.data() + size_t(x) * 4;
      sum += HDRLuminance(HDRLight(p[0]), HDRLight(p[1]), HDRLight(p[2]));
    }
  });
  if (!summed) return false;
  const bool lit = sum > 0;  // else black
  const THDRToneSteps tone(lit ? HDRMeanScale(width, height, sum) : 0.0, kHDRGamma);
  return ForEachRow(tif, layout, width, height, [&](uint32_t y, const uint8_t* const* planes) {
    RowToRGBA(layout, planes, width, rgba.data());
    auto* to = reinterpret_cast<uint32_t*>(image.scanLine(int(y)));
    for (uint32_t x = 0; x < width; ++x) {
      const float* p = rgba.data() + size_t(x) * 4;
      const uint32_t alpha = uint32_t(std::lround(p[3] * 255.0f));
      to[x] = lit ? uint32_t(tone(p[2])) | uint32_t(tone(p[1])) << 8 | uint32_t(tone(p[0])) << 16 | alpha << 24
                  : alpha << 24;
    }
  });
}
