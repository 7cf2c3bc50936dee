#pragma once
// Tone mapping of Radiance RGBE values to bytes: scale so that the mean
// luminance becomes 0.18, compress with v / (1 + v), apply 1 / gamma.
//
// A channel's byte depends only on its mantissa and exponent once the scale
// is known, so the pictures are mapped through a 256 x 256 table built with
// the plain double-precision formula: same bytes, one pow per table entry
// instead of one per channel.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The decoded value of a channel: mantissa x 2^(exponent - 128), the power
// taken in single precision (exact), the product in double precision.
double HDRChannelValue(uint8_t mantissa, uint8_t exponent);

// The display gamma of a Radiance file that names none; the float pictures
// (OpenEXR, float TIFF, 32-bit PSD) are shown with it too.
inline constexpr double kHDRGamma = 2.2;

// Luminance weight sum of one pixel, in the order the picture sum uses.
inline double HDRLuminance(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// The byte for a decoded channel value c.
uint8_t HDRToneByte(double c, double scale, double gamma);

// Float pictures (OpenEXR, float TIFF) by the same rule: negative, infinite
// and NaN values carry no light; the luminance of every pixel is summed in
// pixel order and the scale follows from it as HDRMeanScale says.
inline float HDRLight(float c) { return std::isfinite(c) && c > 0 ? c : 0.0f; }

// The scale that takes the mean luminance of width x height pixels whose
// luminances add up to sum (more than 0) to 0.18.
inline double HDRMeanScale(int64_t width, int64_t height, double sum) {
  return double(width) * 0.18 * double(height) / sum;
}

// HDRToneByte of a float for one scale and gamma, without a power per
// channel: the byte grows with the value, so the smallest value of each byte
// is found once (bisecting over the bits of positive floats, which order as
// integers) and a channel's byte is the number of those steps at or below it.
class THDRToneSteps {
 public:
  THDRToneSteps(double scale, double gamma);
  uint8_t operator()(float c) const;

 private:
  int Byte(uint32_t bits) const;

  double FScale, FGamma;
  std::array<uint32_t, 255> FFirst{};  // FFirst[k - 1]: the smallest value whose byte is k or more
};

class THDRToneTable {
 public:
  THDRToneTable(double scale, double gamma);

  // 256 bytes indexed by mantissa.
  const uint8_t* ForExponent(uint8_t exponent) const { return FTable.data() + size_t(exponent) * 256; }

 private:
  std::vector<uint8_t> FTable;
};
