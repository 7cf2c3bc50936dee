// The table-driven tone mapping must give exactly the bytes of the plain
// way: three doubles per pixel, one pow per channel.
#include "fixtures.h"
#include "uFMXHDR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using Pixel = std::array<uint8_t, 4>;  // R, G, B, E mantissas and exponent

// The straightforward reader's arithmetic, kept apart from the library.
std::vector<uint32_t> Reference(const std::vector<std::vector<Pixel>>& lines, double gamma) {
  struct Color {
    double r, g, b;
  };
  std::vector<std::vector<Color>> decoded;
  double sum = 0;
  for (const auto& line : lines) {
    double l = 0;
    std::vector<Color> colors;
    for (const Pixel& p : line) {
      const double f = std::ldexp(1.0f, p[3] - 128);
      const Color c{p[0] * f, p[1] * f, p[2] * f};
      l += 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
      colors.push_back(c);
    }
    sum += l;
    decoded.push_back(std::move(colors));
  }
  const double width = double(lines[0].size()), height = double(lines.size());
  const double k = width * 0.18 * height / sum;
  const auto byte = [&](double c) {
    double v = c * k;
    v = v / (v + 1);
    if (gamma != 1.0) v = std::pow(v, 1 / gamma);
    if (v > 1) v = 1;
    if (v < 0) v = 0;
    return uint32_t(v * 255 + 0.5);
  };
  std::vector<uint32_t> out;
  for (const auto& line : decoded)
    for (const Color& c : line) out.push_back(0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b));
  return out;
}

void ExpectSameAsReference(const std::vector<std::vector<Pixel>>& lines, const std::string& gamma) {
  Bytes file = HdrHeader("FORMAT=32-bit_rle_rgbe\nGAMMA=" + gamma + "\n",
                         "-Y " + std::to_string(lines.size()) + " +X " + std::to_string(lines[0].size()));
  for (const auto& line : lines) Append(file, HdrLiteralLine(line));
  TBitmap bitmap;
  ASSERT_TRUE(ReadHDR(file.data(), file.size(), bitmap));
  // A GAMMA below 1 is the encoding exponent: the display gamma is its
  // reciprocal.
  const double value = std::stod(gamma);
  const std::vector<uint32_t> want = Reference(lines, value < 1 ? 1 / value : value);
  size_t i = 0, mismatches = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x, ++i)
      if (PixelAt(bitmap, x, y) != want[i] && ++mismatches < 5)
        ADD_FAILURE() << "gamma " << gamma << " at " << x << "," << y << ": " << std::hex << PixelAt(bitmap, x, y)
                      << " want " << want[i];
  EXPECT_EQ(mismatches, 0u) << "gamma " << gamma;
}

const char* const kGammas[] = {"2.2", "1.0", "1.8", "2.4", "0.45", "3.3", "0.45455"};

}  // namespace

TEST(HDRExactness, EveryMantissaAndExponentAsThePlainFormula) {
  // Line e holds every mantissa m with exponent e; a bright or a dark extra
  // line moves the mean, so the scale varies between runs.
  for (const uint8_t extra : {uint8_t(0), uint8_t(120), uint8_t(200)}) {
    std::vector<std::vector<Pixel>> lines;
    for (int e = 0; e < 256; ++e) {
      std::vector<Pixel> line;
      for (int m = 0; m < 256; ++m) line.push_back({uint8_t(m), uint8_t(255 - m), uint8_t(m ^ 0x5A), uint8_t(e)});
      lines.push_back(std::move(line));
    }
    if (extra != 0) lines.push_back(std::vector<Pixel>(256, Pixel{255, 255, 255, extra}));
    for (const char* gamma : kGammas) ExpectSameAsReference(lines, gamma);
  }
}

TEST(HDRExactness, RandomPicturesAsThePlainFormula) {
  std::mt19937 random(20240611);
  struct Range {
    int low, high;
  } const exponents[] = {{120, 136}, {0, 255}, {240, 255}, {0, 12}, {127, 129}};
  for (int round = 0; round < 40; ++round) {
    const Range range = exponents[size_t(round) % std::size(exponents)];
    std::uniform_int_distribution<int> exponent(range.low, range.high), mantissa(0, 255), size(8, 300);
    const int width = size(random), height = 1 + size(random) % 6;
    std::vector<std::vector<Pixel>> lines{static_cast<size_t>(height), std::vector<Pixel>(static_cast<size_t>(width))};
    for (auto& line : lines)
      for (Pixel& p : line)
        p = {uint8_t(mantissa(random)), uint8_t(mantissa(random)), uint8_t(mantissa(random)), uint8_t(exponent(random))};
    ExpectSameAsReference(lines, kGammas[size_t(round) % std::size(kGammas)]);
  }
}
