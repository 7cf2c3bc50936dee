#pragma once
// What Orbel's float readers (OpenEXR, float TIFF, 32-bit PSD) must show for
// known values, computed here by the Radiance rule written out again, not by
// the reader's own tone functions.

#include <cmath>
#include <cstdint>
#include <vector>

// The byte of one channel value c of a picture whose mean luminance scale is
// scale: v = c x scale, v / (1 + v), gamma 2.2, to the nearest byte. A value
// at the mean (0.18 after scaling) gives 108.
inline uint8_t RadianceByte(double c, double scale) {
  const double v = c * scale;
  const double shown = std::pow(v / (1 + v), 1 / 2.2);
  return shown >= 1 ? 255 : shown > 0 ? uint8_t(shown * 255 + 0.5) : 0;
}

// The scale that takes the mean luminance (0.299 R + 0.587 G + 0.114 B) of
// pixels whose luminances add up to sum to 0.18.
inline double RadianceScale(size_t pixels, double sum) { return double(pixels) * 0.18 / sum; }

// The Radiance rule over R, G, B floats: no light from negative, infinite or
// NaN values.
inline std::vector<uint32_t> ToneMapped(const std::vector<float>& rgb, int width, int height) {
  auto light = [](float c) { return std::isfinite(c) && c > 0 ? double(c) : 0.0; };
  double sum = 0;
  for (size_t i = 0; i < rgb.size(); i += 3)
    sum += 0.299 * light(rgb[i]) + 0.587 * light(rgb[i + 1]) + 0.114 * light(rgb[i + 2]);
  const double scale = RadianceScale(size_t(width) * size_t(height), sum);
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i < rgb.size(); i += 3)
    pixels.push_back(0xFF000000u | uint32_t(RadianceByte(light(rgb[i]), scale)) << 16 |
                     uint32_t(RadianceByte(light(rgb[i + 1]), scale)) << 8 | RadianceByte(light(rgb[i + 2]), scale));
  return pixels;
}
