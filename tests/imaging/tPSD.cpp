#include "fixtures.h"
#include "uFMXPSD.h"
#include "uFMXPSDHeader.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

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

// A large-document (PSB) file up to and including the compression code: its
// layer section length takes 8 bytes.
Bytes PsbHead(uint16_t channels, uint32_t width, uint32_t height, uint16_t depth, uint16_t mode,
              uint16_t compression) {
  Bytes f = PsdHead(channels, width, height, depth, mode, compression, 2);
  f.insert(f.end() - 2, 4, 0);
  return f;
}

// head, then the rows zlib-compressed as one stream; spoil may change the stream.
Bytes Zip(Bytes head, const Bytes& rows, void (*spoil)(Bytes&) = nullptr) {
  Bytes z(compressBound(uLong(rows.size())));
  uLongf size = uLongf(z.size());
  compress(z.data(), &size, rows.data(), uLong(rows.size()));
  z.resize(size);
  if (spoil) spoil(z);
  Append(head, z);
  return head;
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
      {"version 3", Psd(6, 3, 2, 1, 8, 3, 0, 3)},
      {"indexed", Psd(2, 1, 2, 1, 8, 2, 0)},
      {"32-bit CMYK", Psd(32, 4, 2, 1, 32, 4, 0)},
      {"CMYK of three channels", Psd(6, 3, 2, 1, 8, 4, 0)},
      {"16-bit bitmap mode", Psd(4, 1, 2, 1, 16, 0, 0)},
      {"multichannel", Psd(4, 2, 2, 1, 8, 7, 0)},
      {"Lab", Psd(6, 3, 2, 1, 8, 9, 0)},
      // Modes whose colours live in the colour-mode data.
      {"indexed with its palette", Set(Psd(768, 1, 2, 1, 8, 2, 0), 28, 3)},
      {"duotone with its data", Set(Psd(768, 1, 2, 1, 8, 8, 0), 28, 3)},
      {"colour-mode data past the end", Set(Psd(0, 1, 2, 1, 8, 1, 0), 28, 1)},
      {"zip", Psd(20, 3, 2, 1, 8, 3, 2)},  // zeros are no zlib stream
      {"zip with prediction", Psd(20, 3, 2, 1, 8, 3, 3)},
      {"compression 4", Psd(20, 3, 2, 1, 8, 3, 4)},
      // A deflate block of the reserved type.
      {"zip stream corrupt", Zip(PsdHead(1, 4, 2, 8, 1, 2), Bytes(8, 1), [](Bytes& z) { z[2] = 0xFF; })},
      // More data than the picture holds: refused, not inflated.
      {"zip bomb", Zip(PsdHead(1, 64, 64, 8, 1, 2), Bytes(64 * 64 * 4, 0))},
      // 510 million bytes cannot come from 100 at deflate's best ratio.
      {"zip of a huge picture in a few bytes", Psd(100, 1, 30000, 17000, 8, 1, 2)},
      {"16-bit raw data cut short", Psd(11, 3, 2, 1, 16, 3, 0)},
      {"large document wider than 300000", [] {
         Bytes f = PsbHead(1, 300001, 1, 8, 1, 0);
         f.resize(f.size() + 300001, 7);
         return f;
       }()},
      {"large document's layer section past the end", [] {
         Bytes f = PsbHead(1, 2, 1, 8, 1, 0);
         for (int i = 0; i < 8; ++i) f[f.size() - 10 + size_t(i)] = i == 0 ? 0x7F : 0xFF;
         f.resize(f.size() + 2, 7);
         return f;
       }()},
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
      // Grey's second channel is its alpha; further ones are spot colours.
      {"grey and alpha", 2, 1, 0x20101010},
      {"grey, alpha and two spot channels", 4, 1, 0x20101010},
      // Stored as 255 - ink: R = round(C' x K' / 255) = round(16 x 64 / 255).
      {"CMYK", 4, 4, 0xFF04080C},
      {"CMYK and alpha", 5, 4, 0x5004080C},
      {"CMYK, alpha and a spot channel", 6, 4, 0x5004080C},
  };
  const uint8_t values[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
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

TEST(PSDReader, ReadsWhatTheFirstReaderRefused) {
  // The first reader refused these; each is a small picture of zero bytes.
  struct Case {
    const char* name;
    Bytes file;
    uint32_t pixel;
  } const cases[] = {
      {"16-bit", Psd(12, 3, 2, 1, 16, 3, 0), 0xFF000000},
      {"32-bit: no light at all is black", Psd(24, 3, 2, 1, 32, 3, 0), 0xFF000000},
      {"CMYK: full ink", Psd(8, 4, 2, 1, 8, 4, 0), 0xFF000000},
      {"large document", [] {
         Bytes f = PsbHead(3, 2, 1, 8, 3, 0);
         f.resize(f.size() + 6, 0x33);
         return f;
       }(),
       0xFF333333},
      {"zip", Zip(PsdHead(1, 2, 1, 8, 1, 2), Bytes{0x44, 0x44}), 0xFF444444},
      {"zip with prediction", Zip(PsdHead(1, 2, 1, 8, 1, 3), Bytes{0x44, 0}), 0xFF444444},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    ASSERT_TRUE(ReadPSD(c.file.data(), c.file.size(), bitmap)) << c.name;
    ASSERT_EQ(bitmap.Width(), 2) << c.name;
    EXPECT_EQ(PixelAt(bitmap, 1, 0), c.pixel) << c.name;
  }
}

TEST(PSDReader, SixteenBitSamplesRoundToNearestByte) {
  // (v x 255 + 32767) / 65535
  const struct {
    uint16_t sample;
    uint8_t byte;
  } cases[] = {{0, 0}, {128, 0}, {129, 1}, {32896, 128}, {32897, 128}, {33153, 129}, {65406, 254}, {65407, 255}, {65535, 255}};
  Bytes file = PsdHead(1, uint32_t(std::size(cases)), 1, 16, 1, 0);
  for (const auto& c : cases) PutBE16(file, c.sample);
  TBitmap bitmap;
  ASSERT_TRUE(ReadPSD(file.data(), file.size(), bitmap));
  for (size_t x = 0; x < std::size(cases); ++x)
    EXPECT_EQ(PixelAt(bitmap, int(x), 0), 0xFF000000u | 0x010101u * cases[x].byte) << cases[x].sample;
}

TEST(PSDReader, ZipDataEndingEarlyLeavesTheRestWhite) {
  // The stream holds the first row of two.
  const Bytes file = Zip(PsdHead(1, 3, 2, 8, 1, 2), Bytes{1, 2, 3});
  TBitmap bitmap;
  ASSERT_TRUE(ReadPSD(file.data(), file.size(), bitmap));
  EXPECT_EQ(PixelAt(bitmap, 2, 0), 0xFF030303u);
  EXPECT_EQ(PixelAt(bitmap, 2, 1), 0xFFFFFFFFu);
}

TEST(PSDReader, LayerSectionIsSkippedUnread) {
  // A layer section of 1 MiB before a 2 x 1 grey composite: no byte of it is
  // read, and no read takes more than a band.
  Bytes file = PsdHead(1, 2, 1, 8, 1, 0);
  const size_t layers = file.size() - 6;
  file.insert(file.end() - 2, size_t(1) << 20, 0xAB);
  file[layers] = 0x00, file[layers + 1] = 0x10;  // length 2^20
  Append(file, Bytes{9, 9});
  class TWatched : public TByteSource {
   public:
    TWatched(const Bytes& f, size_t from, size_t to) : F(f), From(from), To(to) { FSize = f.size(); }
    size_t ReadAt(uint64_t offset, uint8_t* dst, size_t count) const override {
      if (offset < To && offset + count > From) ++ReadsInside;
      Largest = std::max(Largest, count);
      const size_t n = offset >= F.size() ? 0 : std::min<size_t>(count, F.size() - offset);
      std::memcpy(dst, F.data() + offset, n);
      return n;
    }
    const Bytes& F;
    size_t From, To;
    mutable int ReadsInside = 0;
    mutable size_t Largest = 0;
  } source(file, layers + 4, layers + 4 + (size_t(1) << 20));
  QImage picture;
  ASSERT_TRUE(DecodePSD(source, picture));
  EXPECT_EQ(picture.pixel(1, 0), 0xFF090909u);
  EXPECT_EQ(source.ReadsInside, 0);
  EXPECT_LE(source.Largest, size_t(256) << 10);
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
  Paint(picture, [](int x, int y, uint8_t* p) {
    p[0] = uint8_t(x < 100 ? 1 : x), p[1] = uint8_t(y * 50), p[2] = uint8_t(x / 3), p[3] = 0x20;
  });
  Bytes file;
  ASSERT_TRUE(WritePSD(picture, file));
  EXPECT_EQ(file[13], 3);  // channels
  EXPECT_EQ(file[23], 8);  // depth
  EXPECT_EQ(file[25], 3);  // RGB
  const Bytes resolution = {0x01, 0x2C, 0, 0, 0, 1, 0, 1, 0x01, 0x2C, 0, 0, 0, 1, 0, 1};
  EXPECT_TRUE(std::equal(resolution.begin(), resolution.end(), file.begin() + 26 + 4 + 4 + 12));
  TBitmap back;
  ASSERT_TRUE(ReadPSD(file.data(), file.size(), back));
  ExpectReadBack(back, picture, 0xFF000000u, "opaque");
}
