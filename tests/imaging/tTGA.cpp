/*
 * Tests a TGA reader and writer on files built byte by byte in memory and on fixtures written by
 * other tools. Small helpers here build 24-bit pixel bytes, colour-map headers, extension areas
 * and footers; each test passes the bytes to ReadTGA and compares pixels through PixelAt, or
 * checks refusals with ExpectRefusedUntouched, both from the included test headers. The reader
 * tests cover row and column order, run-length packets that cross rows, alpha, refused input, size
 * limits and extension values. The writer tests cover packet splitting and files that read back
 * with their values. The tool fixtures are each compared with the PNG reading kept beside them.
 */
#include "fixtures.h"
#include "fuzz_cache.h"
#include "uFMXTGA.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

// Four opaque colours whose blue, green and red bytes are 1 2 3, 4 5 6, 7 8 9 and 10 11 12, so a
// swapped channel or pixel shows as another value.
constexpr uint32_t kA = 0xFF030201, kB = 0xFF060504, kC = 0xFF090807, kD = 0xFF0C0B0A;

// Keeps each pixel's low three bytes, least significant first, the blue-green-red order of 24-bit
// TGA; alpha is dropped, so kA becomes 01 02 03.
Bytes Raw24(std::initializer_list<uint32_t> pixels) {
  Bytes out;
  for (const uint32_t p : pixels) {
    out.push_back(uint8_t(p));
    out.push_back(uint8_t(p >> 8));
    out.push_back(uint8_t(p >> 16));
  }
  return out;
}

// 26 bytes: the extension offset, no developer area, the signature padded
// with NULs. Built at its final size: GCC 12 misreads the growth of a vector
// by push_back and insert as a read past its end (-Wstringop-overread).
Bytes Footer(uint32_t extensionOffset, const char* signature = "TRUEVISION-XFILE.") {
  Bytes out(26, 0);
  // Bytes 0 to 3 hold the offset, little-endian; bytes 4 to 7 stay 0 for the developer area.
  for (size_t i = 0; i < 4; ++i) out[i] = uint8_t(extensionOffset >> (8 * i));
  const std::string text(signature);
  // At most 18 characters go into bytes 8 to 25 and the rest stay NUL, so the 17-character
  // signature ends with NUL in byte 25 and the one without its dot leaves byte 24 NUL.
  std::copy(text.begin(), text.begin() + std::min<ptrdiff_t>(ptrdiff_t(text.size()), 18), out.begin() + 8);
  return out;
}

// A header that declares a colour map (type 1) of length entries of bits each.
Bytes MappedHeader(uint8_t type, int width, int height, uint8_t depth, uint16_t first, uint16_t length,
                   uint8_t bits) {
  // Descriptor 0x20 puts the top row first; bytes 1, 3-4, 5-6 and 7 are map present, first entry,
  // entry count and entry bits, little-endian.
  Bytes out = TgaHeader(type, width, height, depth, 0x20);
  out[1] = 1;
  out[3] = uint8_t(first), out[4] = uint8_t(first >> 8);
  out[5] = uint8_t(length), out[6] = uint8_t(length >> 8);
  out[7] = bits;
  return out;
}

const std::string kFixtures = std::string(ORBEL_IMAGING_FIXTURES) + "/tga/";

Bytes ReadFixture(const std::string& path) {
  // An unreadable path gives an empty vector, which callers catch by asserting the size.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Declares a colour map of count 24-bit entries on a file without one and
// puts its bytes after the image ID.
void InsertColourMap(Bytes& file, uint16_t count) {
  // The first-entry field is left as it was; only presence, count and entry size change.
  file[1] = 1;
  file[5] = uint8_t(count), file[6] = uint8_t(count >> 8);
  file[7] = 24;
  Bytes map(size_t(count) * 3);
  // Entries 0x40, 0x41 and onward give each map byte its own value modulo 256.
  for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(0x40 + i);
  // file[0] is the image ID length, so the map lands after the 18-byte header and the ID.
  file.insert(file.begin() + 18 + file[0], map.begin(), map.end());
}

// Appends a TGA 2.0 extension area of the given attributes type and its footer.
void AddExtension(Bytes& file, uint8_t attributesType) {
  // The area is appended, so its offset is the file size before it.
  const auto offset = uint32_t(file.size());
  Bytes ext(495, 0);
  // The area begins with its own size, 495, little-endian; byte 494 is the attributes type.
  ext[0] = uint8_t(495 & 0xFF), ext[1] = uint8_t(495 >> 8);
  ext[494] = attributesType;
  Append(file, ext);
  Append(file, Footer(offset));
}

void ExpectPicture(const TBitmap& bitmap, const QImage& want, const std::string& name) {
  // The sizes must match before the loop, which indexes the bitmap by want's size.
  ASSERT_EQ(bitmap.Width(), want.width()) << name;
  ASSERT_EQ(bitmap.Height(), want.height()) << name;
  int mismatches = 0;
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x) {
      const uint32_t got = PixelAt(bitmap, x, y), expected = want.pixel(x, y);
      // Only the first three mismatches are reported one by one; the count is checked after the
      // loop.
      if (got != expected && ++mismatches <= 3)
        ADD_FAILURE() << name << " at " << x << "," << y << ": " << std::hex << got << " want " << expected;
    }
  EXPECT_EQ(mismatches, 0) << name;
}

}  // namespace

// A 2 x 2 picture stored as kA, kB, kC, kD; bit 0x20 of the descriptor puts the first stored row
// at the top and bit 0x10 stores each row right to left, so each case sends the four pixels to
// other corners.
TEST(TGAReader, DescriptorBitsPlaceRowsAndColumns) {
  struct Case {
    uint8_t descriptor;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  } const cases[] = {
      {0x00, kC, kD, kA, kB},  // first stored row at the bottom
      {0x20, kA, kB, kC, kD},  // top row first
      {0x10, kD, kC, kB, kA},  // bottom first, rows right to left
      {0x30, kB, kA, kD, kC},  // top first, rows right to left
  };
  for (const Case& c : cases) {
    Bytes file = TgaHeader(2, 2, 2, 24, c.descriptor);
    Append(file, Raw24({kA, kB, kC, kD}));
    TBitmap bitmap;
    ASSERT_TRUE(ReadTGA(file.data(), file.size(), bitmap)) << int(c.descriptor);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.topLeft) << int(c.descriptor);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), c.topRight) << int(c.descriptor);
    EXPECT_EQ(PixelAt(bitmap, 0, 1), c.bottomLeft) << int(c.descriptor);
    EXPECT_EQ(PixelAt(bitmap, 1, 1), c.bottomRight) << int(c.descriptor);
  }
}

TEST(TGAReader, PacketsRunOverTheRowEnd) {
  // Width 10: six raw pixels, a run of 10 (4 + 6 of the next row), then a raw
  // packet of 8 whose last 4 pixels continue into the third row.
  Bytes file = TgaHeader(10, 10, 3, 24, 0x20);
  // Type 10 is run-length 24-bit: with bit 0x80 set a header repeats one pixel (low 7 bits + 1)
  // times, otherwise that many raw pixels follow; 0x05 gives 6 raw, 0x89 a run of 10, 0x07 8 raw
  // and 0x85 a run of 6, 30 pixels in all, three rows of 10.
  file.push_back(0x05);
  Append(file, Raw24({kA, kA, kA, kA, kA, kA}));
  file.push_back(0x89);
  Append(file, Raw24({kB}));
  file.push_back(0x07);
  Append(file, Raw24({kC, kC, kC, kC, kD, kD, kD, kD}));
  file.push_back(0x85);
  Append(file, Raw24({kA}));
  TBitmap bitmap;
  ASSERT_TRUE(ReadTGA(file.data(), file.size(), bitmap));
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(PixelAt(bitmap, x, 0), x < 6 ? kA : kB) << x;
    EXPECT_EQ(PixelAt(bitmap, x, 1), x < 6 ? kB : kC) << x;
    EXPECT_EQ(PixelAt(bitmap, x, 2), x < 4 ? kD : kA) << x;
  }
}

TEST(TGAReader, ThirtyTwoBitFilesKeepTheirAlpha) {
  // Descriptor 0x28 is 0x20 for top row first with 8 in the low bits for the alpha bits.
  Bytes file = TgaHeader(10, 3, 1, 32, 0x28);
  Append(file, Bytes{0x82, 1, 2, 3, 0x40});  // run of 3, alpha 0x40
  TBitmap bitmap;
  ASSERT_TRUE(ReadTGA(file.data(), file.size(), bitmap));
  for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(bitmap, x, 0), 0x40030201u);
}

// Each file must make ReadTGA return false and leave the bitmap as it was: data cut short or
// missing, zero sizes, depths a type does not take, and colour maps that are absent, have entries
// of a size not read, are empty or run past the end, even when the type does not use the map.
TEST(TGAReader, RefusesWithoutTouchingTheBitmap) {
  const auto raw = [](uint8_t type, int w, int h, uint8_t depth, size_t pixelBytes) {
    Bytes file = TgaHeader(type, w, h, depth, 0x20);
    // Pads with byte 7 to the given count; a 2 x 2 24-bit picture needs 12 bytes, so 11 is one
    // short.
    file.resize(file.size() + pixelBytes, 7);
    return file;
  };
  struct Case {
    const char* name;
    Bytes file;
  } const cases[] = {
      {"colour-mapped", raw(1, 2, 2, 24, 12)},
      {"grey", raw(3, 2, 2, 24, 12)},
      {"RLE colour-mapped", raw(9, 2, 2, 24, 12)},
      {"RLE grey", raw(11, 2, 2, 24, 12)},
      {"16-bit cut short", raw(2, 2, 2, 16, 7)},
      {"8-bit", raw(2, 2, 2, 8, 4)},
      {"width 0", raw(2, 0, 2, 24, 12)},
      {"height 0", raw(2, 2, 0, 24, 12)},
      {"raw cut short", raw(2, 2, 2, 24, 11)},
      {"RLE run without its pixel", [] {
         Bytes f = TgaHeader(10, 2, 1, 24, 0x20);
         Append(f, Bytes{0x81, 1, 2});
         return f;
       }()},
      {"RLE raw packet cut short", [] {
         Bytes f = TgaHeader(10, 4, 1, 24, 0x20);
         Append(f, Bytes{0x03, 1, 2, 3, 4, 5, 6});
         return f;
       }()},
      {"RLE rows missing", [] {
         Bytes f = TgaHeader(10, 4, 2, 24, 0x20);
         Append(f, Bytes{0x83, 1, 2, 3});
         return f;
       }()},
      {"header cut short", Bytes{0, 0, 2, 0, 0}},
      {"16-bit grey cut short", raw(3, 2, 2, 16, 7)},
      {"colour-mapped without a map", raw(1, 2, 2, 8, 4)},
      {"colour map of 8-bit entries", [] {
         Bytes f = MappedHeader(1, 2, 2, 8, 0, 2, 8);
         f.resize(f.size() + 2 + 4, 0);
         return f;
       }()},
      {"16-bit indices", [] {
         Bytes f = MappedHeader(1, 2, 2, 16, 0, 2, 24);
         f.resize(f.size() + 6 + 8, 0);
         return f;
       }()},
      {"colour map without entries", [] {
         Bytes f = MappedHeader(9, 2, 2, 8, 0, 0, 24);
         Append(f, Bytes{0x83, 0});
         return f;
       }()},
      {"colour map past the end", [] {
         Bytes f = MappedHeader(1, 2, 2, 8, 0, 1000, 24);
         f.resize(f.size() + 2000, 0);
         return f;
       }()},
      {"unused colour map past the end", [] {
         Bytes f = MappedHeader(2, 2, 2, 24, 0, 1000, 24);
         f.resize(f.size() + 2000, 0);
         return f;
       }()},
  };
  for (const Case& c : cases)
    ExpectRefusedUntouched(c.name, c.file, [](const Bytes& f, TBitmap& b) { return ReadTGA(f.data(), f.size(), b); });
}

TEST(TGAReader, RefusesPicturesAboveThePixelLimit) {
  // 16384 x 32768 is 536 870 912 pixels and passes; one more column adds 32 768 pixels and fails.
  EXPECT_TRUE(PictureSizeAllowed(16384, 32768, kMaxPixels));
  EXPECT_FALSE(PictureSizeAllowed(16385, 32768, kMaxPixels));
  EXPECT_FALSE(PictureSizeAllowed(-1, 10, kMaxPixels));
  // Qt takes no row whose bits overflow an int: such widths are refused
  // before anything is allocated, whatever the height.
  EXPECT_TRUE(PictureSizeAllowed(kMaxPictureWidth, 1, kMaxPixels));
  EXPECT_FALSE(PictureSizeAllowed(kMaxPictureWidth + 1, 1, kMaxPixels));
  // A single row as wide as the pixel limit is refused by the width limit alone.
  EXPECT_FALSE(PictureSizeAllowed(kMaxPixels, 1, kMaxPixels));
  uchar probe[4] = {};  // never read: Qt only checks the size here
  // These QImage calls tie kMaxPictureWidth to Qt: an image over a buffer at that width with 4
  // bytes a pixel is valid, one pixel wider is null.
  EXPECT_FALSE(QImage(probe, int(kMaxPictureWidth), 1, kMaxPictureWidth * 4, QImage::Format_ARGB32).isNull());
  EXPECT_TRUE(QImage(probe, int(kMaxPictureWidth) + 1, 1, (kMaxPictureWidth + 1) * 4, QImage::Format_ARGB32).isNull());
  Bytes file = TgaHeader(2, 4, 4, 24, 0x20);
  file.resize(file.size() + 48, 1);
  TBitmap bitmap;
  TTGAParamsVals params;
  // The last argument is the pixel limit: a 4 x 4 picture has 16 pixels, refused under 15 and read
  // under 16.
  EXPECT_FALSE(ReadTGA(file.data(), file.size(), bitmap, params, 15));
  EXPECT_TRUE(ReadTGA(file.data(), file.size(), bitmap, params, 16));
}

TEST(TGAReader, ExtensionAreaValues) {
  Bytes file = TgaHeader(2, 1, 1, 24, 0x20);
  Append(file, Raw24({kA}));
  // 21, the 18-byte header and one 3-byte pixel.
  const uint32_t offset = uint32_t(file.size());
  Bytes ext(495, 0);
  const std::string author = "A. Author";
  std::copy(author.begin(), author.end(), ext.begin() + 2);
  // Six 16-bit little-endian values from byte 367: month, day, year, hour, minute and second, in
  // that order.
  const uint16_t stamp[6] = {2, 28, 2024, 13, 30, 15};
  for (int i = 0; i < 6; ++i) {
    ext[size_t(367 + 2 * i)] = uint8_t(stamp[i]);
    ext[size_t(368 + 2 * i)] = uint8_t(stamp[i] >> 8);
  }
  std::fill(ext.begin() + 379, ext.begin() + 379 + 41, 'J');  // no NUL: 41 bytes
  ext[471] = 0x11, ext[472] = 0x22, ext[473] = 0x33;
  ext[474] = 3, ext[476] = 2;  // aspect 3/2
  ext[478] = 18, ext[480] = 10;  // gamma 1.8
  Append(file, ext);
  Append(file, Footer(offset));

  TBitmap bitmap;
  TTGAParamsVals params;
  ASSERT_TRUE(ReadTGA(file.data(), file.size(), bitmap, params));
  EXPECT_EQ(params.TGA_Author, author);
  EXPECT_EQ(params.TGA_ImageName, std::string(41, 'J'));
  // The date is a whole day count plus the fraction of the day: 13:30:15 is 48 615 seconds, and 48
  // 615 / 86 400 is about 0.5627.
  EXPECT_DOUBLE_EQ(params.TGA_Date, 45350 + (13 * 3600 + 30 * 60 + 15) / 86400.0);  // 2024-02-28
  EXPECT_EQ(params.TGA_Background, TRGB::Make(0x11, 0x22, 0x33));
  EXPECT_DOUBLE_EQ(params.TGA_AspectRatio, 1.5);
  EXPECT_DOUBLE_EQ(params.TGA_Gamma, 1.8);

  // 30 February keeps today; a footer without the final dot is no footer.
  file[offset + 369] = 30;
  ASSERT_TRUE(ReadTGA(file.data(), file.size(), bitmap, params));
  EXPECT_EQ(params.TGA_Date, TGADateToday());
  // The 26-byte footer is swapped for one with a 16-character signature; with no footer the
  // extension area goes unread, so the values are back at their defaults.
  file.resize(file.size() - 26);
  Append(file, Footer(offset, "TRUEVISION-XFILE"));
  ASSERT_TRUE(ReadTGA(file.data(), file.size(), bitmap, params));
  EXPECT_EQ(params.TGA_Author, "");
  EXPECT_DOUBLE_EQ(params.TGA_Gamma, 2.2);
  EXPECT_DOUBLE_EQ(params.TGA_AspectRatio, 1.0);
}

// Packets are walked by their headers alone. A run starts at two equal pixels, a packet holds at
// most 128 pixels (0xFF, 0x7F), 130 equal pixels split as 128 and 2, and 129 different ones come
// out as 127 and 2.
TEST(TGAWriter, RunLengthPackets) {
  struct Case {
    const char* name;
    std::vector<uint32_t> row;
    Bytes headers;  // packet headers in order
  } const cases[] = {
      {"A B C C C", {kA, kB, kC, kC, kC}, {0x01, 0x82}},
      {"A A", {kA, kA}, {0x81}},
      {"A", {kA}, {0x00}},
      {"130 equal", std::vector<uint32_t>(130, kD), {0xFF, 0x81}},
      {"128 different", {}, {0x7F}},
      {"129 different", {}, {0x7E, 0x01}},
  };
  for (Case c : cases) {
    if (c.row.empty())
      for (size_t i = 0; i < (c.headers.size() == 1 ? 128u : 129u); ++i) c.row.push_back(uint32_t(i * 7919));
    Bytes bgr;
    for (const uint32_t p : c.row) Append(bgr, Raw24({p}));
    Bytes packed;
    EncodeTGARow(bgr.data(), int(c.row.size()), packed);
    Bytes headers;
    for (size_t at = 0; at < packed.size();) {
      headers.push_back(packed[at]);
      // Skips the header and then one pixel for a run or (count + 1) pixels for a raw packet: 0x82
      // skips 1 + 3 bytes, 0x01 skips 1 + 6.
      at += 1 + ((packed[at] & 0x80) ? 3 : 3 * ((packed[at] & 0x7F) + 1u));
    }
    EXPECT_EQ(headers, c.headers) << c.name;
  }
}

TEST(TGAWriter, SavedFilesReadBackWithTheirAuthor) {
  TBitmap picture(37, 5);
  Paint(picture, [](int x, int y, uint8_t* p) {
    // In the first 20 columns blue stays 9 and red changes every fourth column, so the opaque pass
    // finds runs of four as well as raw pixels.
    p[0] = uint8_t(x < 20 ? 9 : x * 3), p[1] = uint8_t(y), p[2] = uint8_t(x / 4), p[3] = uint8_t(x * 7);
  });

  // With alpha the file is uncompressed 32-bit (type 2, descriptor 0x28); without it, run-length
  // 24-bit (type 10, descriptor 0x20).
  for (const bool alpha : {true, false}) {
    TTGAParamsVals params;
    params.AlphaUsed = alpha;
    params.TGA_Compressed = !alpha;
    params.TGA_Author = "Ann";
    Bytes file;
    ASSERT_TRUE(WriteTGA(picture, params, file));
    EXPECT_EQ(file[2], alpha ? 2 : 10);
    EXPECT_EQ(file[16], alpha ? 32 : 24);
    EXPECT_EQ(file[17], alpha ? 0x28 : 0x20);
    EXPECT_EQ(file[0], 1);  // the ID is a single NUL

    TBitmap back;
    TTGAParamsVals read;
    ASSERT_TRUE(ReadTGA(file.data(), file.size(), back, read));
    EXPECT_EQ(read.TGA_Author, "Ann");
    EXPECT_EQ(read.TGA_Date, 0.0);  // 30 December 1899 as written
    EXPECT_DOUBLE_EQ(read.TGA_Gamma, 2.2);  // numerator 0: the default
    ExpectReadBack(back, picture, alpha ? 0 : 0xFF000000u, alpha ? "with alpha" : "opaque");
  }
}

TEST(TGAWriter, RefusesSizesTheHeaderCannotHold) {
  // 65536 does not fit the header's 16-bit width field, whose largest value is 65535.
  TBitmap wide(65536, 1);
  TTGAParamsVals params;
  Bytes file;
  EXPECT_FALSE(WriteTGA(wide, params, file));
}

TEST(TGAReader, ToolWrittenFilesReadAsImageMagickOrPillowReadThem) {
  // The fixtures as written by ffmpeg, ImageMagick and Pillow, and variants
  // of them. Each is compared with the reading beside it (fixtures/make.sh):
  // ImageMagick's, or Pillow's for grey with alpha, changed as the variant
  // says. Every file is read from memory and through a small buffer, and an
  // unchanged one from its file as well.
  struct Case {
    const char* name;
    const char* fixture;
    std::function<void(Bytes&)> change;    // none: the file as written
    std::function<void(QImage&)> expect;   // none: the reference as read
  };
  // Makes the reference opaque for extension attribute types 1 and 2, which leave the alpha bit
  // undefined; type 3 keeps the reference's alpha.
  const auto opaque = [](QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, image.pixel(x, y) | 0xFF000000u);
  };
  // Bit 0x10 of the descriptor stores rows right to left, so the reference is mirrored
  // horizontally to match.
  const auto mirror = [](QImage& image) { image = image.mirrored(true, false); };
  const Case cases[] = {
      {"ffmpeg 24-bit", "ffmpeg_bgr24", {}, {}},
      {"ffmpeg 32-bit RLE", "ffmpeg_bgra_rle", {}, {}},
      {"ffmpeg 5-5-5", "ffmpeg_rgb555", {}, {}},
      {"ffmpeg 5-5-5 RLE", "ffmpeg_rgb555_rle", {}, {}},
      {"ffmpeg grey RLE", "ffmpeg_grey_rle", {}, {}},
      {"ffmpeg map of 24-bit entries", "ffmpeg_pal8_map24", {}, {}},
      {"ffmpeg map of 32-bit entries, RLE", "ffmpeg_pal8_map32_rle", {}, {}},
      {"ImageMagick 24-bit RLE", "magick_rle24", {}, {}},
      {"ImageMagick colour-mapped", "magick_palette", {}, {}},
      {"ImageMagick colour-mapped RLE", "magick_palette_rle", {}, {}},
      {"ImageMagick grey", "magick_grey", {}, {}},
      {"ImageMagick grey RLE", "magick_grey_rle", {}, {}},
      {"Pillow grey with alpha", "pillow_grey_alpha", {}, {}},
      {"Pillow grey with alpha RLE", "pillow_grey_alpha_rle", {}, {}},
      {"Pillow colour-mapped RLE", "pillow_palette_rle", {}, {}},
      {"Pillow 24-bit, bottom first", "pillow_rgb_bottom", {}, {}},
      {"5-5-5 with an alpha bit", "derived_rgb555_alpha", {}, {}},
      {"map of 16-bit entries", "derived_pal8_map16", {}, {}},
      {"rows right to left", "ffmpeg_bgr24", [](Bytes& f) { f[17] |= 0x10; }, mirror},
      {"RLE rows right to left, bottom first", "magick_rle24", [](Bytes& f) { f[17] |= 0x10; }, mirror},
      {"depth 15", "ffmpeg_rgb555_rle", [](Bytes& f) { f[16] = 15; }, {}},
      {"map of 15-bit entries", "derived_pal8_map16", [](Bytes& f) { f[7] = 15; }, {}},
      {"alpha bit, extension: alpha undefined, ignore", "derived_rgb555_alpha",
       [](Bytes& f) { AddExtension(f, 1); }, opaque},
      {"alpha bit, extension: alpha undefined, keep", "derived_rgb555_alpha",
       [](Bytes& f) { AddExtension(f, 2); }, opaque},
      {"alpha bit, extension: alpha", "derived_rgb555_alpha", [](Bytes& f) { AddExtension(f, 3); }, {}},
      {"colour map on true colour", "ffmpeg_bgr24", [](Bytes& f) { InsertColourMap(f, 7); }, {}},
      {"colour map on RLE true colour", "magick_rle24", [](Bytes& f) { InsertColourMap(f, 300); }, {}},
      {"colour map on 5-5-5", "ffmpeg_rgb555", [](Bytes& f) { InsertColourMap(f, 1); }, {}},
      {"colour map on grey", "magick_grey_rle", [](Bytes& f) { InsertColourMap(f, 2); }, {}},
      {"image ID before the colour map", "ffmpeg_pal8_map24",
       [](Bytes& f) {
         f[0] = 5;
         f.insert(f.begin() + 18, {'o', 'r', 'b', 'e', 'l'});
       },
       {}},
  };
  for (const Case& c : cases) {
    const std::string path = kFixtures + c.fixture + ".tga";
    Bytes file = ReadFixture(path);
    // 18 bytes is the header alone, which the changes below index into.
    ASSERT_GT(file.size(), 18u) << path;
    if (c.change) c.change(file);
    // The reference PNG beside each fixture, converted to ARGB32 so its pixels compare directly
    // with PixelAt.
    QImage want = QImage(QString::fromStdString(kFixtures + c.fixture + ".png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(want.isNull()) << c.fixture;
    if (c.expect) c.expect(want);

    TBitmap fromMemory, buffered;
    TTGAParamsVals params;
    ASSERT_TRUE(ReadTGA(file.data(), file.size(), fromMemory)) << c.name;
    ExpectPicture(fromMemory, want, c.name);
    TByteCursor cache = SmallBufferCache(file.data(), file.size());
    ASSERT_TRUE(ReadTGA(cache, buffered, params)) << c.name;
    ExpectPicture(buffered, want, std::string(c.name) + " (small buffer)");
    // Only unchanged bytes match the file on disk, so only those are also loaded by path.
    if (!c.change) {
      TBitmap loaded;
      QString author;
      ASSERT_TRUE(LoadTGA(QString::fromStdString(path), loaded, author)) << c.name;
      ExpectPicture(loaded, want, std::string(c.name) + " (file)");
    }
  }
}

TEST(TGAReader, ColourMapIndicesCountFromItsFirstEntry) {
  // Entries 2 and 3 are stored; indices outside them are opaque black.
  Bytes file = MappedHeader(1, 5, 1, 8, 2, 2, 24);
  Append(file, Raw24({kA, kB}));
  // Indices 2 and 3 pick the two stored entries kA and kB, counted from the first entry 2; 0, 1
  // and 4 fall outside.
  Append(file, Bytes{2, 3, 0, 1, 4});
  TBitmap bitmap;
  ASSERT_TRUE(ReadTGA(file.data(), file.size(), bitmap));
  const uint32_t want[] = {kA, kB, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(bitmap, x, 0), want[x]) << x;
}
