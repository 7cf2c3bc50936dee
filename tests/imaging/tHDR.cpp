/*
 * Checks the Radiance RGBE reader ReadHDR on files built in memory or read from fixtures. Helpers
 * write header lines, resolution lines and flat or old run-length scanlines, and ParseFlat splits
 * a flat fixture back into its lines and pixels so that variants of it can be rebuilt. Expected
 * pixels come either from stb_image's floats passed through the local ToneMapped, or from reading
 * the standard form of the same file. Each result is also compared with the buffered cursor path
 * and, for fixtures, with LoadHDR. Other tests check which headers are refused with the bitmap
 * untouched, and which bad scanlines still keep the rows already read.
 */
#include "fixtures.h"
#include "fuzz_cache.h"
#include "stb_hdr.h"
#include "uFMXHDR.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// The format line that accepted files carry; the refused-header cases show that an xyze value, a
// value in capitals or no FORMAT line at all make the reader fail.
const std::string kFormat = "FORMAT=32-bit_rle_rgbe\n";

// Writes a header from the given lines and a standard "-Y height +X width" resolution line, then
// one HdrUniformLine per row. Because every pixel is the same, every pixel sits exactly at the
// mean.
Bytes Uniform(const std::string& lines, int width, int height, std::initializer_list<uint8_t> rgbe) {
  Bytes file = HdrHeader(lines, "-Y " + std::to_string(height) + " +X " + std::to_string(width));
  for (int y = 0; y < height; ++y) Append(file, HdrUniformLine(width, rgbe));
  return file;
}

const std::string kFixtures = std::string(ORBEL_IMAGING_FIXTURES) + "/hdr/";

// Takes the whole file as bytes through stream iterators; a file that cannot be opened gives no
// bytes.
Bytes ReadFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Rgbe = std::array<uint8_t, 4>;

// The header lines and pixels of a file of flat scanlines, as written.
struct TFlatFile {
  // Includes the first "#?..." line, so a case can swap it out for another first line.
  std::vector<std::string> Lines;  // up to the empty line
  int Width = 0, Height = 0;
  std::vector<Rgbe> Pixels;        // rows top first
};

// Expects LF line ends, the standard "-Y H +X W" order and unencoded scanlines. Header lines are
// read up to the first empty one, then the resolution line, then the rest is taken four bytes at a
// time. A trailing partial pixel is dropped. Any other resolution order leaves Width and Height at
// 0, which the size check in VariantsReadAsTheStandardFile catches.
TFlatFile ParseFlat(const Bytes& file) {
  TFlatFile flat;
  size_t at = 0;
  const auto line = [&] {
    std::string text;
    while (at < file.size() && file[at] != '\n') text += char(file[at++]);
    // Steps past the '\n'. At the end of the data this moves one beyond size(), which the bounds
    // checks in both loops still handle.
    ++at;
    return text;
  };
  for (std::string text = line(); !text.empty(); text = line()) flat.Lines.push_back(text);
  std::sscanf(line().c_str(), "-Y %d +X %d", &flat.Height, &flat.Width);
  for (; at + 4 <= file.size(); at += 4) flat.Pixels.push_back({file[at], file[at + 1], file[at + 2], file[at + 3]});
  return flat;
}

// A file of the given lines, resolution line and scanline bytes.
Bytes MakeFile(const std::vector<std::string>& lines, const std::string& resolution, const Bytes& data,
               const std::string& end = "\n") {
  Bytes file;
  for (const std::string& text : lines) Append(file, text + end);
  // The extra end forms the empty line that closes the header. For example, lines {"#?RADIANCE",
  // "FORMAT=..."} with "\r\n" give "#?RADIANCE\r\nFORMAT=...\r\n\r\n-Y 3 +X 2\r\n".
  Append(file, end + resolution + end);
  Append(file, data);
  return file;
}

// Concatenates each pixel's four bytes with no encoding at all.
Bytes FlatData(const std::vector<Rgbe>& pixels) {
  Bytes data;
  for (const Rgbe& p : pixels) data.insert(data.end(), p.begin(), p.end());
  return data;
}

// The same pixels with each scanline's repeats in the old run-length form:
// 1, 1, 1, n repeats the pixel before n times, n of a directly following
// repeat counting 256 times as much.
Bytes OldRunLengthData(const std::vector<Rgbe>& pixels, size_t width) {
  Bytes data;
  // Works one scanline at a time, so a run of repeats never crosses the end of a line.
  for (size_t start = 0; start < pixels.size(); start += width) {
    for (size_t x = 0; x < width;) {
      const Rgbe& p = pixels[start + x];
      data.insert(data.end(), p.begin(), p.end());
      size_t same = 0;
      while (x + 1 + same < width && pixels[start + x + 1 + same] == p) ++same;
      // Writes the count eight bits per marker, lowest byte first. For example, 599 repeats
      // (0x257) give 1,1,1,0x57 and then 1,1,1,0x02; no repeats gives no marker.
      for (size_t n = same; n != 0; n >>= 8) Append(data, Bytes{1, 1, 1, uint8_t(n & 0xFF)});
      x += 1 + same;
    }
  }
  return data;
}

// The bytes the tone mapping must give from stb_image's floats: each row's
// luminance sum in order, the scale to a mean of 0.18, x / (1 + x), the
// display gamma.
std::vector<uint32_t> ToneMapped(const float* rgb, int width, int height, double gamma) {
  // Sums each row first and then adds the row to the total, in the same order the reader uses, so
  // the rounding of the doubles matches.
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    double row = 0;
    for (int x = 0; x < width; ++x) {
      const float* p = rgb + 3 * (size_t(y) * size_t(width) + size_t(x));
      row += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
    sum += row;
  }
  // Scales the picture so that its mean luminance becomes 0.18. For a uniform picture, v becomes
  // 0.18/1.18 = 0.1525, which gives 0.1525^(1/2.2) * 255 = 108.5, stored as byte 108 (0x6C); with
  // gamma 1 it gives 38.9, stored as 39 (0x27).
  const double k = double(width) * 0.18 * double(height) / sum;
  const auto byte = [&](double c) {
    double v = c * k;
    v = v / (v + 1);
    if (gamma != 1.0) v = std::pow(v, 1 / gamma);
    // Clamps to [0, 1], then rounds half up: the 0.5 is added before truncation.
    return uint32_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
  };
  std::vector<uint32_t> out;
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    out.push_back(0xFF000000u | byte(rgb[3 * i]) << 16 | byte(rgb[3 * i + 1]) << 8 | byte(rgb[3 * i + 2]));
  return out;
}

// Compares the sizes first, so PixelAt is only called on coordinates that both bitmaps have.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (PixelAt(a, x, y) != PixelAt(b, x, y)) return false;
  return true;
}

}  // namespace

// Each case is 200 x 3 and uniform, so the scale puts every pixel at the mean, whatever its
// brightness or EXPOSURE. A GAMMA below 1 counts as its reciprocal: 0.45455 becomes 2.2 (108), and
// 0.5 becomes 2, which gives sqrt(0.1525) * 255 = 99.6, stored as 100 (0x64).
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
      {"ImageMagick's gamma 0.45455 is 2.2", "GAMMA=0.45455\n" + kFormat, {100, 100, 100, 140}, 0xFF6C6C6C},
      {"gamma 0.5 is 2", kFormat + "GAMMA=0.5\n", {100, 100, 100, 140}, 0xFF646464},
      {"gamma 2", kFormat + "GAMMA=2\n", {100, 100, 100, 140}, 0xFF646464},
      {"no light at all: black", kFormat, {0, 0, 0, 128}, 0xFF000000},
  };
  for (const Case& c : cases) {
    const Bytes file = Uniform(c.lines, 200, 3, c.rgbe);
    TBitmap bitmap;
    ASSERT_TRUE(ReadHDR(file.data(), file.size(), bitmap)) << c.name;
    ASSERT_EQ(bitmap.Width(), 200);
    ASSERT_EQ(bitmap.Height(), 3);
    // Checks the first and the last pixel, which covers both ends of the picture.
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.pixel) << c.name;
    EXPECT_EQ(PixelAt(bitmap, 199, 2), c.pixel) << c.name;
  }
}

TEST(HDRReader, GammaIsReadWithADotWhateverTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copies the name before the next setlocale call, because that call may overwrite the string the
  // first one returned.
  const std::string saved = old ? old : "C";
  // Where the German locale exists, the reader runs with a comma as the decimal separator;
  // otherwise both reads still run under the locale already set.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const Bytes file = Uniform(kFormat + "GAMMA=1.0\n", 8, 1, {50, 50, 50, 130});
  TBitmap bitmap;
  const bool ok = ReadHDR(file.data(), file.size(), bitmap);
  const Bytes commaFile = Uniform(kFormat + "GAMMA=1,0\n", 8, 1, {50, 50, 50, 130});
  // The same bitmap is reused on purpose: the refused comma read leaves it untouched, so the pixel
  // check below still sees the first read's gamma-1 value of 39.
  const bool commaOk = ReadHDR(commaFile.data(), commaFile.size(), bitmap);
  // Restores the locale before any ASSERT, because a failing ASSERT returns from the test and
  // would otherwise leave the locale changed.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(ok) << (comma ? "de_DE" : "C locale only");
  EXPECT_EQ(PixelAt(bitmap, 0, 0), 0xFF272727u);
  EXPECT_FALSE(commaOk);
}

TEST(HDRReader, BrightChannelsSaturateAndZeroStaysZero) {
  // One bright pixel among 2000 dark ones sits far above the mean.
  std::vector<std::array<uint8_t, 4>> pixels(2000, {0, 0, 0, 0});
  // Pixel 3's exponent 200 scales its mantissas by 2^72, so the mean (about 90.8 * 2^72 / 2000)
  // lies far below its red and blue. Both therefore map to 255, while its green of 0 stays 0.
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
  // Puts one valid 8-pixel scanline after each header, so that only the header can be the reason
  // for a refusal.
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
      {"first line #?RGBA", file("#?RGBA\n" + kFormat + "\n-Y 1 +X 8\n")},
      {"xyze", file("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 8\n")},
      {"value in capitals", file("#?RADIANCE\nFORMAT=32-BIT_RLE_RGBE\n\n-Y 1 +X 8\n")},
      {"no format", file("#?RADIANCE\nSOFTWARE=x\n\n-Y 1 +X 8\n")},
      {"Y twice", file("#?RADIANCE\n" + kFormat + "\n+Y 1 -Y 8\n")},
      {"Z axis", file("#?RADIANCE\n" + kFormat + "\n-Y 1 +Z 8\n")},
      {"no sign", file("#?RADIANCE\n" + kFormat + "\nY 1 +X 8\n")},
      {"two spaces", file("#?RADIANCE\n" + kFormat + "\n-Y 1  +X 8\n")},
      {"too few fields", file("#?RADIANCE\n" + kFormat + "\n-Y 1\n")},
      {"three fields", file("#?RADIANCE\n" + kFormat + "\n-Y 1 +X\n")},
      {"CR line ends", file("#?RADIANCE\r" + std::string("FORMAT=32-bit_rle_rgbe\r\r-Y 1 +X 8\r"))},
      {"no empty line", file("#?RADIANCE\n" + kFormat + "-Y 1 +X 8\n")},
      {"gamma not a number", file("#?RADIANCE\n" + kFormat + "GAMMA=two\n\n-Y 1 +X 8\n")},
      {"height 0", file("#?RADIANCE\n" + kFormat + "\n-Y 0 +X 8\n")},
      {"negative height", file("#?RADIANCE\n" + kFormat + "\n-Y -1 +X 8\n")},
      {"height not a number", file("#?RADIANCE\n" + kFormat + "\n-Y one +X 8\n")},
      {"over 2^29 pixels", file("#?RADIANCE\n" + kFormat + "\n-Y 16385 +X 32768\n")},
      {"width beyond 16 bits", file("#?RADIANCE\n" + kFormat + "\n-Y 1 +X 70000\n")},
      {"transposed, fewer columns than data claims", file("#?RADIANCE\n" + kFormat + "\n+X 1000 -Y 8\n")},
      {"huge", file("#?RADIANCE\n" + kFormat + "\n-Y 99999999999999999999 +X 8\n")},
      {"fewer lines than data claims", file("#?RADIANCE\n" + kFormat + "\n-Y 1000 +X 8\n")},
  };
  // Examples of the limits: 16385 * 32768 is 2^29 + 2^15 pixels; 70000 does not fit in 16 bits;
  // "+X 1000 -Y 8" asks for 1000 columns while the data holds a single line of 8 pixels.
  for (const Case& c : cases)
    ExpectRefusedUntouched(c.name, c.file, [](const Bytes& f, TBitmap& b) { return ReadHDR(f.data(), f.size(), b); });
}

TEST(HDRReader, BadScanlinesFail) {
  // Two lines of 8 pixels: the first is always good, and each case changes only the second.
  const Bytes head = HdrHeader(kFormat, "-Y 2 +X 8");
  const Bytes good = HdrUniformLine(8, {1, 2, 3, 128});
  const auto withSecond = [&](Bytes second) {
    Bytes f = head;
    Append(f, good);
    Append(f, second);
    return f;
  };
  // Scanlines padded to 64 bytes, built at their final size: GCC 12 takes
  // resize() after a list of bytes for a read past the list (-Warray-bounds).
  const auto padded = [](std::initializer_list<uint8_t> start, uint8_t fill) {
    // Whatever follows the given start bytes is the fill value, so the reader meets a known
    // pattern after the bytes that matter to the case.
    Bytes b(64, fill);
    std::copy(start.begin(), start.end(), b.begin());
    return b;
  };
  // Files too short for two lines are refused before the picture exists;
  // the others fail on the second line with the first one kept.
  struct Case {
    const char* name;
    bool reachesSecondLine;
    Bytes file;
  } const cases[] = {
      {"flat scanline cut short", true, withSecond(Bytes(31, 9))},
      {"old run-length repeat with nothing before it", true, withSecond(padded({1, 1, 1, 8}, 9))},
      {"marker with another width", true, withSecond(HdrUniformLine(9, {1, 2, 3, 128}))},
      {"run past the width", true, withSecond(padded({2, 2, 0, 8, 128 + 9, 1}, 0x81))},
      {"literal past the width", true, withSecond(padded({2, 2, 0, 8, 9}, 1))},
      {"zero counts to the end", true, withSecond(padded({2, 2, 0, 8}, 0))},
      {"cut inside a component", false, [&] {
         // Dropping the last byte leaves the file too short for two lines, so it is refused before
         // any bitmap exists.
         Bytes f = withSecond(good);
         f.pop_back();
         return f;
       }()},
      {"cut inside the marker", false, withSecond(Bytes{2, 2})},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    EXPECT_FALSE(ReadHDR(c.file.data(), c.file.size(), bitmap)) << c.name;
    // The first line has pixels {1, 2, 3} at exponent 128, so it cannot read as black; that lets
    // the check below tell a kept line from a cleared one.
    if (c.reachesSecondLine) {  // the first line is kept, the second black
      ASSERT_EQ(bitmap.Height(), 2) << c.name;
      EXPECT_EQ(PixelAt(bitmap, 0, 1), 0xFF000000u) << c.name;
      EXPECT_NE(PixelAt(bitmap, 0, 0), 0xFF000000u) << c.name;
    } else {
      EXPECT_EQ(bitmap.Height(), 0) << c.name;
    }
  }
}

TEST(HDRReader, FilesReadAsStbImageReadsThem) {
  // stb_image decodes each file to floats; the test tone-maps them by the
  // rule above. ImageMagick writes GAMMA=0.45455, the encoding exponent of
  // the display gamma 2.2.
  const auto wideFlat = [](int width) {
    std::vector<Rgbe> pixels;
    for (int x = 0; x < width; ++x)
      pixels.push_back({uint8_t(x * 7 % 251), uint8_t(x / 160), 90, uint8_t(126 + x % 5)});
    return MakeFile({"#?RADIANCE", "FORMAT=32-bit_rle_rgbe"}, "-Y 1 +X " + std::to_string(width), FlatData(pixels));
  };
  struct Case {
    const char* name;
    Bytes file;
    double gamma;
    std::string path;  // also read from this file
  } const cases[] = {
      {"ImageMagick, run-length", ReadFixture(kFixtures + "magick_rle.hdr"), 1 / 0.45455, kFixtures + "magick_rle.hdr"},
      {"ImageMagick, flat (5 wide)", ReadFixture(kFixtures + "magick_flat.hdr"), 1 / 0.45455,
       kFixtures + "magick_flat.hdr"},
      {"flat, 600 wide", wideFlat(600), 2.2, ""},
      {"flat, 40000 wide", wideFlat(40000), 2.2, ""},
  };
  for (const Case& c : cases) {
    int width = 0, height = 0;
    // stb_image's width and height are taken as the expected size, and are checked against ReadHDR
    // below.
    float* rgb = StbHdrLoad(c.file.data(), int(c.file.size()), &width, &height);
    ASSERT_NE(rgb, nullptr) << c.name;
    const std::vector<uint32_t> want = ToneMapped(rgb, width, height, c.gamma);
    StbHdrFree(rgb);

    TBitmap bitmap, buffered;
    ASSERT_TRUE(ReadHDR(c.file.data(), c.file.size(), bitmap)) << c.name;
    // Reads the same bytes again through SmallBufferCache's cursor, whose pixels must match the
    // direct read.
    TByteCursor cache = SmallBufferCache(c.file.data(), c.file.size());
    ASSERT_TRUE(ReadHDR(cache, buffered)) << c.name;
    EXPECT_TRUE(SamePixels(bitmap, buffered)) << c.name;
    if (!c.path.empty()) {
      TBitmap loaded;
      ASSERT_TRUE(LoadHDR(QString::fromStdString(c.path), loaded)) << c.name;
      EXPECT_TRUE(SamePixels(bitmap, loaded)) << c.name;
    }
    ASSERT_EQ(bitmap.Width(), width) << c.name;
    ASSERT_EQ(bitmap.Height(), height) << c.name;
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (PixelAt(bitmap, x, y) != want[size_t(y) * size_t(width) + size_t(x)] && ++mismatches <= 3)
          ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << std::hex << PixelAt(bitmap, x, y) << " want "
                        << want[size_t(y) * size_t(width) + size_t(x)];
    EXPECT_EQ(mismatches, 0) << c.name;
  }
}

TEST(HDRReader, VariantsReadAsTheStandardFile) {
  // Each variant of ImageMagick's flat file (stb_image reads none of them)
  // must give the picture of the file as written: "-Y H +X W", LF lines.
  const Bytes written = ReadFixture(kFixtures + "magick_flat.hdr");
  const TFlatFile flat = ParseFlat(written);
  // Holds only when the fixture has flat scanlines and the standard resolution line, which
  // ParseFlat needs.
  ASSERT_EQ(flat.Pixels.size(), size_t(flat.Width) * size_t(flat.Height));
  const int w = flat.Width, h = flat.Height;
  const auto at = [&](int x, int y) { return flat.Pixels[size_t(y) * size_t(w) + size_t(x)]; };
  const std::string standard = "-Y " + std::to_string(h) + " +X " + std::to_string(w);

  struct Case {
    std::string name;
    Bytes file;
  };
  std::vector<Case> cases;
  std::vector<std::string> rgbe = flat.Lines;
  rgbe[0] = "#?RGBE";
  cases.push_back({"first line #?RGBE", MakeFile(rgbe, standard, FlatData(flat.Pixels))});
  cases.push_back({"CR LF lines", MakeFile(flat.Lines, standard, FlatData(flat.Pixels), "\r\n")});
  const Bytes old = OldRunLengthData(flat.Pixels, size_t(w));
  // If the fixture had no repeated pixels, the old run-length case would be the same as the flat
  // data and would test nothing.
  ASSERT_LT(old.size(), flat.Pixels.size() * 4) << "no repeats to write";
  cases.push_back({"old run-length", MakeFile(flat.Lines, standard, old)});
  // The eight scan orders: the picture's origin is its bottom-left corner, y
  // upward; the first axis runs across the scanlines, the second along each.
  for (const bool columns : {false, true})
    for (const bool xDown : {false, true})
      for (const bool yDown : {false, true}) {
        const std::string x = std::string(xDown ? "-X " : "+X ") + std::to_string(w);
        const std::string y = std::string(yDown ? "-Y " : "+Y ") + std::to_string(h);
        std::vector<Rgbe> scan;
        const int lines = columns ? w : h, length = columns ? h : w;
        for (int s = 0; s < lines; ++s)
          for (int i = 0; i < length; ++i) {
            // Rows: "-Y" stores rows top first, "+Y" bottom first. Columns: "-X" gives x from the
            // right. The across value is a row counted from the top, as at() expects.
            const int across = columns ? (xDown ? w - 1 - s : s) : (yDown ? s : h - 1 - s);  // y from the top
            const int along = columns ? (yDown ? i : h - 1 - i) : (xDown ? w - 1 - i : i);
            scan.push_back(columns ? at(across, along) : at(along, across));
          }
        // The axis written first decides whether the scanlines are rows or columns. The eight
        // orders include the standard "-Y h +X w" itself.
        const std::string resolution = columns ? x + " " + y : y + " " + x;
        cases.push_back({resolution, MakeFile(flat.Lines, resolution, FlatData(scan))});
      }

  TBitmap want;
  // The reference picture is the fixture as written.
  ASSERT_TRUE(ReadHDR(written.data(), written.size(), want));
  for (const Case& c : cases) {
    TBitmap bitmap, buffered;
    ASSERT_TRUE(ReadHDR(c.file.data(), c.file.size(), bitmap)) << c.name;
    EXPECT_TRUE(SamePixels(bitmap, want)) << c.name;
    TByteCursor cache = SmallBufferCache(c.file.data(), c.file.size());
    ASSERT_TRUE(ReadHDR(cache, buffered)) << c.name;
    EXPECT_TRUE(SamePixels(buffered, want)) << c.name;
  }
}

TEST(HDRReader, ColumnsLeftToRightEachFromTheBottomUp) {
  // "+X 2 +Y 3" stores the columns left to right, each bottom up.
  const Rgbe p[3][2] = {{{200, 10, 10, 130}, {10, 200, 10, 130}},   // top row
                        {{10, 10, 200, 130}, {90, 90, 90, 131}},
                        {{30, 60, 90, 129}, {250, 250, 5, 128}}};  // bottom row
  const Bytes rows = FlatData({p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]});
  // The left column bottom up, then the right column bottom up: the order that "+X 2 +Y 3"
  // declares.
  const Bytes columns = FlatData({p[2][0], p[1][0], p[0][0], p[2][1], p[1][1], p[0][1]});
  const Bytes standard = MakeFile({"#?RADIANCE", "FORMAT=32-bit_rle_rgbe"}, "-Y 3 +X 2", rows);
  const Bytes transposed = MakeFile({"#?RADIANCE", "FORMAT=32-bit_rle_rgbe"}, "+X 2 +Y 3", columns);
  TBitmap want, bitmap;
  ASSERT_TRUE(ReadHDR(standard.data(), standard.size(), want));
  ASSERT_TRUE(ReadHDR(transposed.data(), transposed.size(), bitmap));
  EXPECT_TRUE(SamePixels(bitmap, want));
  // Top and bottom pixels differ, so a vertically flipped read could not match.
  EXPECT_NE(PixelAt(want, 0, 0), PixelAt(want, 0, 2));  // the order shows
}

TEST(HDRReader, OldRunLengthRepeatsCountEightMoreBitsEachTime) {
  // 600 = 1 + 0x57 + 0x02 * 256 (+ 0 * 65536): one pixel, then three repeats.
  const Rgbe a = {40, 80, 120, 130}, b = {1, 2, 3, 140};
  std::vector<Rgbe> pixels(600, a);
  pixels.push_back(b);
  Bytes old = FlatData({a});
  // The third marker's count of 0 sits at a shift of 16 bits and adds no pixels, yet the file must
  // still read as the flat one.
  Append(old, Bytes{1, 1, 1, 0x57, 1, 1, 1, 0x02, 1, 1, 1, 0});
  Append(old, FlatData({b}));
  const Bytes flat = MakeFile({"#?RADIANCE", "FORMAT=32-bit_rle_rgbe"}, "-Y 1 +X 601", FlatData(pixels));
  const Bytes packed = MakeFile({"#?RADIANCE", "FORMAT=32-bit_rle_rgbe"}, "-Y 1 +X 601", old);
  TBitmap want, bitmap;
  ASSERT_TRUE(ReadHDR(flat.data(), flat.size(), want));
  ASSERT_TRUE(ReadHDR(packed.data(), packed.size(), bitmap));
  EXPECT_TRUE(SamePixels(bitmap, want));
}
