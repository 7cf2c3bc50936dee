#include "fixtures.h"
#include "uFMXHDR.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

const std::string kFormat = "FORMAT=32-bit_rle_rgbe\n";

Bytes Uniform(const std::string& lines, int width, int height, std::initializer_list<uint8_t> rgbe) {
  Bytes file = HdrHeader(lines, "-Y " + std::to_string(height) + " +X " + std::to_string(width));
  for (int y = 0; y < height; ++y) Append(file, HdrUniformLine(width, rgbe));
  return file;
}

}  // namespace

TEST(HDRReader, UniformPicturesMapTheMeanTo108Or39) {
  struct Case {
    const char* name;
    std::string lines;
    std::initializer_list<uint8_t> rgbe;
    uint32_t pixel;
  } const cases[] = {
      {"default gamma", kFormat, {100, 100, 100, 140}, 0xFF6C6C6C},
      {"dark picture", kFormat, {7, 7, 7, 90}, 0xFF6C6C6C},
      {"exposure changes nothing", "EXPOSURE=4.0\n" + kFormat, {200, 200, 200, 128}, 0xFF6C6C6C},
      {"gamma 1", kFormat + "GAMMA=1\n", {100, 100, 100, 140}, 0xFF272727},
      {"name in lower case", "format=32-bit_rle_rgbe\ngamma=1.0\n", {100, 100, 100, 140}, 0xFF272727},
      {"gamma 0 counts as absent", kFormat + "GAMMA=0\n", {100, 100, 100, 140}, 0xFF6C6C6C},
      {"negative gamma counts as absent", kFormat + "GAMMA=-1.5\n", {100, 100, 100, 140}, 0xFF6C6C6C},
      {"infinite gamma counts as absent", kFormat + "GAMMA=inf\n", {100, 100, 100, 140}, 0xFF6C6C6C},
      {"empty gamma counts as absent", kFormat + "GAMMA=\n", {100, 100, 100, 140}, 0xFF6C6C6C},
      {"no light at all: black", kFormat, {0, 0, 0, 128}, 0xFF000000},
  };
  for (const Case& c : cases) {
    const Bytes file = Uniform(c.lines, 200, 3, c.rgbe);
    TBitmap bitmap;
    ASSERT_TRUE(ReadHDR(file.data(), file.size(), bitmap)) << c.name;
    ASSERT_EQ(bitmap.Width(), 200);
    ASSERT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.pixel) << c.name;
    EXPECT_EQ(PixelAt(bitmap, 199, 2), c.pixel) << c.name;
  }
}

TEST(HDRReader, GammaIsReadWithADotWhateverTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const Bytes file = Uniform(kFormat + "GAMMA=1.0\n", 8, 1, {50, 50, 50, 130});
  TBitmap bitmap;
  const bool ok = ReadHDR(file.data(), file.size(), bitmap);
  const Bytes commaFile = Uniform(kFormat + "GAMMA=1,0\n", 8, 1, {50, 50, 50, 130});
  const bool commaOk = ReadHDR(commaFile.data(), commaFile.size(), bitmap);
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(ok) << (comma ? "de_DE" : "C locale only");
  EXPECT_EQ(PixelAt(bitmap, 0, 0), 0xFF272727u);
  EXPECT_FALSE(commaOk);
}

TEST(HDRReader, BrightChannelsSaturateAndZeroStaysZero) {
  // One bright pixel among 2000 dark ones sits far above the mean.
  std::vector<std::array<uint8_t, 4>> pixels(2000, {0, 0, 0, 0});
  pixels[0] = {10, 10, 10, 128};
  pixels[3] = {255, 0, 128, 200};
  Bytes file = HdrHeader(kFormat, "-Y 1 +X 2000");
  Append(file, HdrLiteralLine(pixels));
  TBitmap bitmap;
  ASSERT_TRUE(ReadHDR(file.data(), file.size(), bitmap));
  EXPECT_EQ(PixelAt(bitmap, 3, 0), 0xFFFF00FFu);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), 0xFF000000u);  // 10 x 2^0 against 2^72: rounds to 0
  EXPECT_EQ(PixelAt(bitmap, 1, 0), 0xFF000000u);
}

TEST(HDRReader, RefusedHeadersLeaveTheBitmapUntouched) {
  const Bytes line = HdrUniformLine(8, {1, 2, 3, 128});
  const auto file = [&](const std::string& text) {
    Bytes f;
    Append(f, text);
    Append(f, line);
    return f;
  };
  struct Case {
    const char* name;
    Bytes file;
  } const cases[] = {
      {"first line #?RGBE", file("#?RGBE\n" + kFormat + "\n-Y 1 +X 8\n")},
      {"xyze", file("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 8\n")},
      {"value in capitals", file("#?RADIANCE\nFORMAT=32-BIT_RLE_RGBE\n\n-Y 1 +X 8\n")},
      {"no format", file("#?RADIANCE\nSOFTWARE=x\n\n-Y 1 +X 8\n")},
      {"+Y", file("#?RADIANCE\n" + kFormat + "\n+Y 1 +X 8\n")},
      {"-X", file("#?RADIANCE\n" + kFormat + "\n-Y 1 -X 8\n")},
      {"two spaces", file("#?RADIANCE\n" + kFormat + "\n-Y 1  +X 8\n")},
      {"too few fields", file("#?RADIANCE\n" + kFormat + "\n-Y 1\n")},
      {"three fields", file("#?RADIANCE\n" + kFormat + "\n-Y 1 +X\n")},
      {"CR LF lines", file("#?RADIANCE\r\n" + std::string("FORMAT=32-bit_rle_rgbe\r\n\r\n-Y 1 +X 8\r\n"))},
      {"no empty line", file("#?RADIANCE\n" + kFormat + "-Y 1 +X 8\n")},
      {"gamma not a number", file("#?RADIANCE\n" + kFormat + "GAMMA=two\n\n-Y 1 +X 8\n")},
      {"height 0", file("#?RADIANCE\n" + kFormat + "\n-Y 0 +X 8\n")},
      {"negative height", file("#?RADIANCE\n" + kFormat + "\n-Y -1 +X 8\n")},
      {"height not a number", file("#?RADIANCE\n" + kFormat + "\n-Y one +X 8\n")},
      {"over 2^29 pixels", file("#?RADIANCE\n" + kFormat + "\n-Y 16385 +X 32768\n")},
      {"width beyond 16 bits", file("#?RADIANCE\n" + kFormat + "\n-Y 1 +X 70000\n")},
      {"huge", file("#?RADIANCE\n" + kFormat + "\n-Y 99999999999999999999 +X 8\n")},
      {"fewer lines than data claims", file("#?RADIANCE\n" + kFormat + "\n-Y 1000 +X 8\n")},
  };
  for (const Case& c : cases)
    ExpectRefusedUntouched(c.name, c.file, [](const Bytes& f, TBitmap& b) { return ReadHDR(f.data(), f.size(), b); });
}

TEST(HDRReader, BadScanlinesFail) {
  const Bytes head = HdrHeader(kFormat, "-Y 2 +X 8");
  const Bytes good = HdrUniformLine(8, {1, 2, 3, 128});
  const auto withSecond = [&](Bytes second) {
    Bytes f = head;
    Append(f, good);
    Append(f, second);
    return f;
  };
  Bytes overrun = {2, 2, 0, 8, 128 + 9, 1};
  overrun.resize(64, 0x81);
  // Files too short for two lines are refused before the picture exists;
  // the others fail on the second line with the first one kept.
  struct Case {
    const char* name;
    bool reachesSecondLine;
    Bytes file;
  } const cases[] = {
      {"flat scanline", true, withSecond(Bytes(32, 9))},
      {"marker with another width", true, withSecond(HdrUniformLine(9, {1, 2, 3, 128}))},
      {"run past the width", true, withSecond(overrun)},
      {"literal past the width", true, withSecond([] {
         Bytes b = {2, 2, 0, 8, 9};
         b.resize(64, 1);
         return b;
       }())},
      {"zero counts to the end", true, withSecond([] {
         Bytes b = {2, 2, 0, 8};
         b.resize(64, 0);
         return b;
       }())},
      {"cut inside a component", false, [&] {
         Bytes f = withSecond(good);
         f.pop_back();
         return f;
       }()},
      {"cut inside the marker", false, withSecond(Bytes{2, 2})},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    EXPECT_FALSE(ReadHDR(c.file.data(), c.file.size(), bitmap)) << c.name;
    if (c.reachesSecondLine) {  // the first line is kept, the second black
      ASSERT_EQ(bitmap.Height(), 2) << c.name;
      EXPECT_EQ(PixelAt(bitmap, 0, 1), 0xFF000000u) << c.name;
      EXPECT_NE(PixelAt(bitmap, 0, 0), 0xFF000000u) << c.name;
    } else {
      EXPECT_EQ(bitmap.Height(), 0) << c.name;
    }
  }
}
