#pragma once
// What Orbel's float readers (OpenEXR, float TIFF) must show for known
// values, computed here by the rule itself.
#include "uFMXHDRTone.h"

#include <cmath>
#include <cstdint>
#include <vector>

// The Radiance rule: mean luminance to 0.18, v / (1 + v), gamma 2.2; no light
// from negative, infinite or NaN values.
inline std::vector<uint32_t> ToneMapped(const std::vector<float>& rgb, int width, int height) {
  auto light = [](float c) { return std::isfinite(c) && c > 0 ? double(c) : 0.0; };
  double sum = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) sum += HDRLuminance(light(rgb[i]), light(rgb[i + 1]), light(rgb[i + 2]));
  const double scale = double(width) * 0.18 * double(height) / sum;
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i < rgb.size(); i += 3)
    pixels.push_back(0xFF000000u | uint32_t(HDRToneByte(light(rgb[i]), scale, 2.2)) << 16 |
                     uint32_t(HDRToneByte(light(rgb[i + 1]), scale, 2.2)) << 8 |
                     HDRToneByte(light(rgb[i + 2]), scale, 2.2));
  return pixels;
}

