#include "fixtures.h"
#include "uFMXPSD.h"

#include <gtest/gtest.h>

namespace {

// A packed file: the byte-count table, then the rows.
Bytes Packed(Bytes head, const std::vector<Bytes>& rows) {
  for (const Bytes& row : rows) PutBE16(head, unsigned(row.size()));
  for (const Bytes& row : rows) Append(head, row);
  return head;
}

// A header, then extra zero bytes; a negative count cuts the header short.
Bytes Psd(ptrdiff_t extra, uint16_t channels, uint32_t width, uint32_t height, uint16_t depth, uint16_t mode,
          uint16_t compression, uint16_t version = 1) {
  Bytes f = PsdHead(channels, width, height, depth, mode, compression, version);
  f.resize(size_t(ptrdiff_t(f.size()) + extra));
  return f;
}

Bytes Set(Bytes file, size_t at, uint8_t value) {
  file[at] = value;
  return file;
}

Bytes Literal(const Bytes& bytes) {
  Bytes out = {uint8_t(bytes.size() - 1)};
  Append(out, bytes);
  return out;
}

}  // namespace

TEST(PSDReader, RefusesWithoutTouchingTheBitmap) {
  // A small packed picture whose byte-count table the file cuts short.
  const Bytes fullTable =
      Packed(PsdHead(3, 4, 2, 8, 3, 1), {Bytes{0xFD, 1}, Bytes{0xFD, 2}, Bytes{0xFD, 3}, Bytes{0xFD, 4},
                                         Bytes{0xFD, 5}, Bytes{0xFD, 6}});
  const Bytes tableCut(fullTable.begin(), fullTable.begin() + 40 + 10);
  struct Case {
    const char* name;
    Bytes file;
  } const cases[] = {
      {"signature", Set(Psd(6, 3, 2, 1, 8, 3, 0), 0, '7')},
      {"version 2", Psd(6, 3, 2, 1, 8, 3, 0, 2)},
      {"16-bit", Psd(12, 3, 2, 1, 16, 3, 0)},
      {"32-bit", Psd(24, 3, 2, 1, 32, 3, 0)},
      {"indexed", Psd(2, 1, 2, 1, 8, 2, 0)},
      {"CMYK", Psd(8, 4, 2, 1, 8, 4, 0)},
      {"multichannel", Psd(4, 2, 2, 1, 8, 7, 0)},
      {"Lab", Psd(6, 3, 2, 1, 8, 9, 0)},
      {"colour-mode data", Set(Psd(0, 1, 2, 1, 8, 1, 0), 29, 4)},  // length 4: indexed, duotone
      {"zip", Psd(20, 3, 2, 1, 8, 3, 2)},
      {"zip with prediction", Psd(20, 3, 2, 1, 8, 3, 3)},
      {"no channels", Psd(6, 0, 2, 1, 8, 3, 0)},
      {"no channels, packed", Psd(6, 0, 2, 1, 8, 3, 1)},
      {"width 0", Psd(6, 3, 0, 1, 8, 3, 0)},
      {"negative height", Psd(6, 3, 2, 0x80000001u, 8, 3, 0)},
      {"over 2^29 pixels", Psd(6, 3, 30000, 30000, 8, 3, 1)},
      // Rows of 2^29 bits: 1 MiB of best-case packets could fill them, but Qt
      // takes no row that wide.
      {"wider than Qt takes", Psd(2 + (1 << 20), 1, 1u << 29, 1, 1, 0, 1)},
      {"raw data cut short", Psd(5, 3, 2, 1, 8, 3, 0)},
      {"ends before the image data", Psd(-3, 3, 2, 1, 8, 3, 0)},
      {"packed, table cut short", tableCut},
      {"packed, table of a huge picture cut short", Psd(0, 1, 1u << 24, 32, 8, 1, 1)},
      // The table fits, but 100 bytes unpack to 6400 at most.
      {"packed, huge width and a few bytes", Psd(2 * 32 + 100, 1, 1u << 24, 32, 8, 1, 1)},
  };
  for (const Case& c : cases)
    ExpectRefusedUntouched(c.name, c.file, [](const Bytes& f, TBitmap& b) { return ReadPSD(f.data(), f.size(), b); });
}

TEST(PSDReader, PackedRowsAtTheBestRatioLoad) {
  // 2 rows of 256 grey bytes, each two repeats of 128: the least data that
  // can fill the picture.
  const Bytes run = {0x81, 0x40, 0x81, 0x40};
  const Bytes file = Packed(PsdHead(1, 256, 2, 8, 1, 1), {run, run});
  TBitmap bitmap;
  ASSERT_TRUE(ReadPSD(file.data(), file.size(), bitmap));
  EXPECT_EQ(PixelAt(bitmap, 255, 1), 0xFF404040u);
  const Bytes oneShort(file.begin(), file.end() - 1);
  ExpectRefusedUntouched("one byte short", oneShort,
                         [](const Bytes& f, TBitmap& b) { return ReadPSD(f.data(), f.size(), b); });
}

TEST(PSDReader, ChannelsGoToTheirSlots) {
  struct Case {
    const char* name;
    uint16_t channels, mode;
    uint32_t pixel;
  } const cases[] = {
      {"RGB", 3, 3, 0xFF102030},
      {"RGB and alpha", 4, 3, 0x40102030},
      {"a fifth channel is ignored", 5, 3, 0x40102030},
      {"grey", 1, 1, 0xFF101010},
      {"grey and a second channel", 2, 1, 0xFF202020},
      {"grey, a second channel and alpha", 4, 1, 0x40303030},
  };
  const uint8_t values[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
  for (const Case& c : cases) {
    Bytes file = PsdHead(c.channels, 3, 2, 8, c.mode, 0);
    for (int ch = 0; ch < c.channels; ++ch) file.insert(file.end(), 6, values[ch]);
    TBitmap bitmap;
    ASSERT_TRUE(ReadPSD(file.data(), file.size(), bitmap)) << c.name;
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(PixelAt(bitmap, 2, 1), c.pixel) << c.name;
  }
}

TEST(PSDReader, BitmapModeRowsAreBitsWithSetBitsBlack) {
  Bytes file = PsdHead(1, 10, 1, 1, 0, 0);
  Append(file, Bytes{0xA0, 0x40});  // width 10 takes 2 bytes
  TBitmap bitmap;
  ASSERT_TRUE(ReadPSD(file.data(), file.size(), bitmap));
  const char* expect = "X.X......X";
  for (int x = 0; x < 10; ++x) EXPECT_EQ(PixelAt(bitmap, x, 0), expect[x] == 'X' ? 0xFF000000u : 0xFFFFFFFFu) << x;
}

TEST(PSDReader, PackedAndRawRowsGiveTheSamePixels) {
  const Bytes r = {1, 1, 1, 1, 1, 2}, g = {3, 4, 5, 6, 7, 8}, b = {9, 9, 9, 9, 9, 9};
  Bytes raw = PsdHead(3, 6, 1, 8, 3, 0);
  Append(raw, r), Append(raw, g), Append(raw, b);
  // Red as a repeat and a literal, with a no-op header 128 in between; green
  // as two literals; blue as one repeat.
  Bytes red = {0xFC, 1, 0x80};
  Append(red, Literal({2}));
  const Bytes packed = Packed(PsdHead(3, 6, 1, 8, 3, 1), {red, [&] {
                                                            Bytes x = Literal({3, 4, 5});
                                                            Append(x, Literal({6, 7, 8}));
                                                            return x;
                                                          }(),
                                                          Bytes{0xFB, 9}});
  TBitmap a, c;
  ASSERT_TRUE(ReadPSD(raw.data(), raw.size(), a));
  ASSERT_TRUE(ReadPSD(packed.data(), packed.size(), c));
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(PixelAt(a, x, 0), PixelAt(c, x, 0)) << x;
    EXPECT_EQ(PixelAt(a, x, 0), 0xFF000000u | r[size_t(x)] << 16 | g[size_t(x)] << 8 | b[size_t(x)]) << x;
  }
}

TEST(PSDReader, PackedDataStaysInsideTheRow) {
  // A repeat of 128 and a literal of 128 into a row of 4: cut at the row's
  // end, and the next row starts where the table says.
  Bytes first = {0x81, 7};
  Bytes longLiteral = {127};
  longLiteral.resize(129, 5);
  Append(first, longLiteral);
  const Bytes file = Packed(PsdHead(1, 4, 2, 8, 1, 1), {first, Literal({1, 2, 3, 4})});
  TBitmap bitmap;
  ASSERT_TRUE(ReadPSD(file.data(), file.size(), bitmap));
  EXPECT_EQ(PixelAt(bitmap, 3, 0), 0xFF070707u);
  EXPECT_EQ(PixelAt(bitmap, 3, 1), 0xFF040404u);
}

TEST(PSDReader, DataEndingEarlyLeavesTheRestWhite) {
  Bytes file = Packed(PsdHead(3, 4, 2, 8, 3, 1), {Bytes{0xFD, 0x11}, Bytes{0xFD, 0x12}, Bytes{0xFD, 0x21},
                                                  Bytes{0xFD, 0x22}, Bytes{0xFD, 0x31}, Bytes{0xFD, 0x32}});
  file.resize(file.size() - 5);  // blue's rows go, green's second row loses its value
  TBitmap bitmap;
  ASSERT_TRUE(ReadPSD(file.data(), file.size(), bitmap));
  EXPECT_EQ(PixelAt(bitmap, 0, 0), 0xFF1121FFu);
  EXPECT_EQ(PixelAt(bitmap, 0, 1), 0xFF12FFFFu);
}

TEST(PSDWriter, PackBitsPackets) {
  struct Case {
    const char* name;
    Bytes row, packed;
  } const cases[] = {
      {"130 equal", Bytes(130, 6), {0x81, 6, 0x01, 6, 6}},
      {"1 2 2 3", {1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
      {"four equal after two", {1, 2, 5, 5, 5, 5}, {0x01, 1, 2, 0xFD, 5}},
      {"one byte", {9}, {0x00, 9}},
  };
  for (const Case& c : cases) {
    Bytes packed;
    PackBitsEncode(c.row.data(), c.row.size(), packed);
    EXPECT_EQ(packed, c.packed) << c.name;
    Bytes back(c.row.size());
    EXPECT_EQ(PackBitsDecode(packed.data(), packed.size(), back.data(), back.size()), c.row.size()) << c.name;
    EXPECT_EQ(back, c.row) << c.name;
  }
  Bytes distinct(300);
  for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = uint8_t(i * 7);
  Bytes packed;
  PackBitsEncode(distinct.data(), distinct.size(), packed);
  EXPECT_EQ(packed[0], 0x7F);  // literals hold at most 128
  EXPECT_EQ(packed[129], 0x7F);
  EXPECT_EQ(packed[258], 300 - 256 - 1);
}

TEST(PSDWriter, SavedFilesReadBackOpaque) {
  TBitmap picture(150, 3);
  TBitmapData data;
  ASSERT_TRUE(picture.Map(TMapAccess::Write, data));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 150; ++x) {
      uint8_t* p = data.GetScanline(y) + 4 * x;
      p[0] = uint8_t(x < 100 ? 1 : x), p[1] = uint8_t(y * 50), p[2] = uint8_t(x / 3), p[3] = 0x20;
    }
  picture.Unmap(data);
  Bytes file;
  ASSERT_TRUE(WritePSD(picture, file));
  EXPECT_EQ(file[13], 3);  // channels
  EXPECT_EQ(file[23], 8);  // depth
  EXPECT_EQ(file[25], 3);  // RGB
  const Bytes resolution = {0x01, 0x2C, 0, 0, 0, 1, 0, 1, 0x01, 0x2C, 0, 0, 0, 1, 0, 1};
  EXPECT_TRUE(std::equal(resolution.begin(), resolution.end(), file.begin() + 26 + 4 + 4 + 12));
  TBitmap back;
  ASSERT_TRUE(ReadPSD(file.data(), file.size(), back));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 150; ++x) ASSERT_EQ(PixelAt(back, x, y), PixelAt(picture, x, y) | 0xFF000000u) << x;
}
