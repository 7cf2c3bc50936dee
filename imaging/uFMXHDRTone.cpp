/*
 * Turns decoded RGBE channel values into display bytes. HDRToneByte scales, compresses with v / (v
 * + 1), applies 1 / gamma and rounds. THDRToneTable precomputes it for every exponent and mantissa
 * pair, and THDRToneSteps keeps the smallest float bit pattern for each byte so that a float maps
 * by binary search.
 */
#include "uFMXHDRTone.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

const std::array<double, 256> kPowers = [] {
  std::array<double, 256> powers{};
  for (int e = 0; e < 256; ++e) powers[size_t(e)] = double(std::ldexp(1.0f, e - 128));
  return powers;
}();

}  // namespace

double HDRChannelValue(uint8_t mantissa, uint8_t exponent) { return double(mantissa) * kPowers[exponent]; }

uint8_t HDRToneByte(double c, double scale, double gamma) {
  double v = c * scale;
  v = v / (v + 1);
  if (gamma != 1.0) v = std::pow(v, 1 / gamma);
  if (v > 1) v = 1;
  if (v < 0) v = 0;
  // NaN fails both comparisons above, so it is caught only here.
  if (std::isnan(v)) return 0;
  return static_cast<uint8_t>(v * 255 + 0.5);
}

THDRToneTable::THDRToneTable(double scale, double gamma) : FTable(256 * 256) {
  for (int e = 0; e < 256; ++e)
    for (int m = 0; m < 256; ++m)
      FTable[size_t(e) * 256 + size_t(m)] = HDRToneByte(HDRChannelValue(uint8_t(m), uint8_t(e)), scale, gamma);
}

THDRToneSteps::THDRToneSteps(double scale, double gamma) : FScale(scale), FGamma(gamma) {
  constexpr uint32_t kMaxFinite = 0x7F7FFFFF;
  uint32_t low = 0;
  // The thresholds rise with k, so each bisection starts from the previous one's low.
  for (int k = 1; k < 256; ++k) {
    if (Byte(kMaxFinite) < k) {
      // UINT32_MAX keeps FFirst sorted, and no bit pattern from HDRLight reaches it.
      FFirst[size_t(k - 1)] = UINT32_MAX;  // never reached
      continue;
    }
    uint32_t high = kMaxFinite;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (Byte(mid) >= k)
        high = mid;
      else
        low = mid + 1;
    }
    FFirst[size_t(k - 1)] = low;
  }
}

uint8_t THDRToneSteps::operator()(float c) const {
  const uint32_t bits = std::bit_cast<uint32_t>(HDRLight(c));
  // Counts the thresholds at or below the bits: a value equal to FFirst[0] counts 1, giving byte
  // 1.
  return uint8_t(std::upper_bound(FFirst.begin(), FFirst.end(), bits) - FFirst.begin());
}

int THDRToneSteps::Byte(uint32_t bits) const {
  return HDRToneByte(double(std::bit_cast<float>(bits)), FScale, FGamma);
}
