// TIFF and OpenEXR through their libraries. The TIFF files were written by
// ImageMagick and Pillow (libraries/make.sh) and are compared with
// ImageMagick's own 8-bit reading of the same pictures; the OpenEXR files are
// written here by OpenEXR's library and compared with the Radiance tone
// mapping rule applied to the values written.
#include "fixtures.h"
#include "uFMXBitmapEx.h"
#include "uFMXEXR.h"
#include "tToneMapped.h"
#include "uFMXTIFF.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfTiledOutputFile.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace {

const QString kFixtures = QStringLiteral(ORBEL_LIBRARY_FIXTURES "/");

Bytes ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = file.readAll();
  return Bytes(all.begin(), all.end());
}

// ImageMagick's reading of a reference picture in the bitmap's layout. A
// 16-bit one is rounded to nearest, v * 255 / 65535, as the reader rounds
// (ImageMagick's own 8-bit reduction rounds otherwise).
QImage Reference(const char* name) {
  const QImage file(kFixtures + QString::fromLatin1(name));
  const QImage::Format format = file.format();
  if (format != QImage::Format_Grayscale16 && format != QImage::Format_RGBX64 && format != QImage::Format_RGBA64)
    return file.convertToFormat(QImage::Format_ARGB32);
  const QImage wide = file.convertToFormat(QImage::Format_RGBA64);
  QImage image(wide.size(), QImage::Format_ARGB32);
  auto to8 = [](unsigned v) { return (v * 255 + 32767) / 65535; };
  for (int y = 0; y < wide.height(); ++y)
    for (int x = 0; x < wide.width(); ++x) {
      const QRgba64 p = reinterpret_cast<const QRgba64*>(wide.constScanLine(y))[x];
      image.setPixel(x, y, qRgba(int(to8(p.red())), int(to8(p.green())), int(to8(p.blue())), int(to8(p.alpha()))));
    }
  return image;
}

// Pixels that differ between the bitmap and the reference.
int Differences(const TBitmap& bitmap, const QImage& expected) {
  if (bitmap.Image().size() != expected.size()) return -1;
  int count = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) count += PixelAt(bitmap, x, y) != expected.pixel(x, y);
  return count;
}

}  // namespace

TEST(TIFF, EveryVariantReadsAsImageMagickReadsIt) {
  const struct {
    const char* file;
    const char* reference;
  } cases[] = {
      {"rgb8_none.tif", "ref_rgb.png"},
      {"rgb8_lzw_strips.tif", "ref_rgb.png"},     // five rows a strip, the last one short
      {"rgb8_zip_predictor.tif", "ref_rgb.png"},  // deflate with horizontal prediction
      {"rgb8_packbits.tif", "ref_rgb.png"},
      {"rgb16_none.tif", "rgb16.png"},
      {"rgb16_lzw.tif", "rgb16.png"},
      {"rgba8_zip.tif", "ref_rgba.png"},
      {"rgba16_lzw.tif", "rgba16.png"},
      {"grey8_packbits.tif", "ref_grey.png"},
      {"grey16_zip.tif", "grey16.png"},
      {"greya8_lzw.tif", "ref_greya.png"},
      {"rgb8_tiles_lzw.tif", "ref_rgb.png"},  // 16 x 16 tiles over 24 x 16: the right ones partly outside
      {"rgba16_tiles_zip.tif", "rgba16.png"},
      {"rgb16_bigtiff.tif", "rgb16.png"},
      {"rgb8_planes.tif", "ref_rgb.png"},  // separate planes: libtiff's RGBA reader
      {"pil_rgb8_deflate.tif", "ref_rgb.png"},
      {"pil_rgba8_packbits.tif", "ref_rgba.png"},
      {"pil_grey8_lzw.tif", "ref_grey.png"},
  };
  for (const auto& c : cases) {
    const QImage expected = Reference(c.reference);
    ASSERT_EQ(expected.size(), QSize(24, 16)) << c.reference;
    TFMXBitmapEx bitmap;
    ASSERT_TRUE(bitmap.LoadFromFileEx(kFixtures + QString::fromLatin1(c.file))) << c.file;
    EXPECT_EQ(Differences(bitmap, expected), 0) << c.file;
    // From memory, as the fuzz target reads, the same.
    TBitmap fromMemory;
    const Bytes bytes = ReadBytes(kFixtures + QString::fromLatin1(c.file));
    ASSERT_TRUE(ReadTIFF(bytes.data(), bytes.size(), fromMemory)) << c.file;
    EXPECT_EQ(Differences(fromMemory, expected), 0) << c.file;
  }
}

TEST(TIFF, CutShortCorruptAndOversizedFilesAreRefused) {
  for (const char* name : {"rgb8_lzw_strips.tif", "rgba16_tiles_zip.tif", "rgb16_bigtiff.tif", "rgb8_planes.tif",
                           "float/tifffile_f32_rgb_planes_tiles.tif", "float/oiio_f32_tiles_zip_predictor.tif",
                           "float/tiffcp_f16_zip_predictor.tif"}) {
    const Bytes whole = ReadBytes(kFixtures + QString::fromLatin1(name));
    ASSERT_FALSE(whole.empty()) << name;
    for (size_t cut : {size_t(0), size_t(4), size_t(8), whole.size() / 3, whole.size() / 2}) {
      const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
      ExpectRefusedUntouched(name, part, [](const Bytes& f, TBitmap& b) { return ReadTIFF(f.data(), f.size(), b); });
    }
    // Damaged bytes anywhere: read or refused, never a crash.
    for (size_t at = 0; at < whole.size(); at += 7) {
      Bytes damaged = whole;
      damaged[at] ^= 0x5A;
      TBitmap bitmap;
      ReadTIFF(damaged.data(), damaged.size(), bitmap);
    }
  }

  // A header that claims 100000 x 100000 pixels in ten bytes is refused
  // before anything is allocated.
  Bytes huge = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const struct {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, 100000}, {257, 4, 100000}, {258, 3, 8},   {259, 3, 1},  {262, 3, 1},
                 {273, 4, 200},    {277, 3, 1},      {278, 4, 100000}, {279, 4, 10}};
  PutLE16(huge, std::size(entries));
  for (const auto& e : entries) {
    PutLE16(huge, e.tag);
    PutLE16(huge, e.type);
    PutLE16(huge, 1), PutLE16(huge, 0);
    PutLE16(huge, e.value & 0xFFFF), PutLE16(huge, e.value >> 16);
  }
  huge.resize(210, 0);
  ExpectRefusedUntouched("huge", huge, [](const Bytes& f, TBitmap& b) { return ReadTIFF(f.data(), f.size(), b); });
  // The same header within the limit reads, so the refusal is the size.
  TBitmap small;
  huge[18] = 4, huge[19] = 0, huge[20] = 0;  // width 4
  huge[30] = 1, huge[31] = 0, huge[32] = 0;  // height 1
  EXPECT_TRUE(ReadTIFF(huge.data(), huge.size(), small));
}

// Float TIFFs written by tifffile, oiiotool, tiffcp, libvips
// (libraries/float/make.sh), nona and enblend (libraries/canvas/make.sh)
// read as Orbel's OpenEXR reader reads oiiotool's OpenEXR copy of the same
// values: tone-mapped by the same rule.
TEST(TIFF, FloatPicturesAreToneMappedAsTheirOpenEXRCopies) {
  const struct {
    const char* file;
    const char* reference;
    bool alpha = false;  // 0.3 at the left to 1 at the right
    int tolerance = 0;   // premultiplied colours divided by alpha again: a rounding step
  } cases[] = {
      // Five rows a strip, the last one short.
      {"float/tifffile_f32_rgb_zip_strips.tif", "float/ref_f32_rgb.exr"},
      {"float/tifffile_f32_rgb_planes_tiles.tif", "float/ref_f32_rgb.exr"},
      {"float/tifffile_f16_rgb.tif", "float/ref_f16_rgb.exr"},
      {"float/tifffile_f32_grey.tif", "float/ref_f32_grey.exr"},
      {"float/tifffile_f32_rgba_unassoc.tif", "float/ref_f32_rgb.exr", true},
      {"float/tifffile_f32_rgba_assoc_planes.tif", "float/ref_f32_rgb.exr", true, 1},
      {"float/oiio_f32_tiles_zip_predictor.tif", "float/ref_f32_rgb.exr"},  // the floating-point predictor
      {"float/oiio_f32_planes_lzw_predictor.tif", "float/ref_f32_rgb.exr"},
      {"float/tiffcp_f16_zip_predictor.tif", "float/ref_f16_rgb.exr"},
      {"float/vips_f32_lzw_predictor.tif", "float/ref_f32_rgb.exr"},
      {"canvas/nona_float.tif", "canvas/ref_nona_float.exr"},
      {"canvas/enblend_r32.tif", "canvas/ref_enblend_r32.exr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TFMXBitmapEx expected, bitmap;
    ASSERT_TRUE(expected.LoadFromFileEx(kFixtures + QString::fromLatin1(c.reference)));
    ASSERT_TRUE(bitmap.LoadFromFileEx(kFixtures + QString::fromLatin1(c.file)));
    ASSERT_EQ(bitmap.Image().size(), expected.Image().size());
    int wrong = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const uint32_t ours = PixelAt(bitmap, x, y), theirs = PixelAt(expected, x, y);
        for (int shift : {0, 8, 16})
          wrong += std::abs(int(ours >> shift & 0xFF) - int(theirs >> shift & 0xFF)) > c.tolerance;
      }
    EXPECT_EQ(wrong, 0);
    if (c.alpha) {
      EXPECT_NEAR(int(PixelAt(bitmap, 0, 5) >> 24), 77, 1);
      EXPECT_NEAR(int(PixelAt(bitmap, 12, 5) >> 24), 166, 1);
      EXPECT_NEAR(int(PixelAt(bitmap, 23, 5) >> 24), 248, 1);
    }
    if (std::string_view(c.reference).starts_with("float/ref_f")) {
      EXPECT_EQ(PixelAt(bitmap, 3, 2) & 0xFF0000u, 0u) << "a negative or NaN value is black";
    }
  }
  // From memory, as the fuzz target reads, the same.
  TBitmap fromFile, fromMemory;
  const QString file = kFixtures + QStringLiteral("float/oiio_f32_tiles_zip_predictor.tif");
  const Bytes bytes = ReadBytes(file);
  ASSERT_TRUE(ReadTIFF(bytes.data(), bytes.size(), fromMemory));
  ASSERT_TRUE(LoadTIFF(file, fromFile));
  EXPECT_EQ(fromMemory.Image(), fromFile.Image());
}

namespace {

struct ExrVariant {
  const char* name;
  Imf::PixelType type;
  bool tiled;
  bool grey;  // a Y channel alone
  Imf::Compression compression;
};

// Writes values (R, G, B per pixel, or Y) through OpenEXR's library and
// returns what the file holds, as floats.
std::vector<float> WriteExr(const QString& path, const ExrVariant& v, int width, int height) {
  std::vector<float> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float r = 0.02f * float(x * x) + 0.01f, g = 8.0f * float(y) / float(height), b = float((x + y) % 5) * 0.3f;
      if (x == 3 && y == 2) r = -1.0f, g = std::numeric_limits<float>::quiet_NaN();  // no light
      if (v.grey) g = b = r;
      rgb.insert(rgb.end(), {r, g, b});
    }
  if (v.type == Imf::HALF)
    for (float& c : rgb) c = float(half(c));
  std::vector<half> halves(rgb.begin(), rgb.end());

  Imf::Header header(width, height);
  header.compression() = v.compression;
  const std::vector<const char*> names = v.grey ? std::vector<const char*>{"Y"} : std::vector<const char*>{"R", "G", "B"};
  Imf::FrameBuffer frame;
  const size_t size = v.type == Imf::HALF ? sizeof(half) : sizeof(float);
  char* base = v.type == Imf::HALF ? reinterpret_cast<char*>(halves.data()) : reinterpret_cast<char*>(rgb.data());
  for (size_t c = 0; c < names.size(); ++c) {
    header.channels().insert(names[c], Imf::Channel(v.type));
    frame.insert(names[c], Imf::Slice(v.type, base + c * size, 3 * size, 3 * size * size_t(width)));
  }
  const std::string file = QFile::encodeName(path).toStdString();
  if (v.tiled) {
    header.setTileDescription(Imf::TileDescription(16, 8));
    Imf::TiledOutputFile out(file.c_str(), header);
    out.setFrameBuffer(frame);
    out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
  } else {
    Imf::OutputFile out(file.c_str(), header);
    out.setFrameBuffer(frame);
    out.writePixels(height);
  }
  return rgb;
}

}  // namespace

TEST(EXR, HalfAndFloatScanlineAndTiledAreToneMappedAsRadianceIs) {
  const ExrVariant variants[] = {
      {"half scanline zip", Imf::HALF, false, false, Imf::ZIP_COMPRESSION},
      {"half tiled piz", Imf::HALF, true, false, Imf::PIZ_COMPRESSION},
      {"float scanline none", Imf::FLOAT, false, false, Imf::NO_COMPRESSION},
      {"float tiled zips", Imf::FLOAT, true, false, Imf::ZIPS_COMPRESSION},
      {"half grey rle", Imf::HALF, false, true, Imf::RLE_COMPRESSION},
  };
  QTemporaryDir dir;
  // 150 rows: more than one band of the reader.
  constexpr int kWidth = 37, kHeight = 150;
  for (const ExrVariant& v : variants) {
    const QString path = dir.filePath(QStringLiteral("picture.EXR"));
    const std::vector<float> written = WriteExr(path, v, kWidth, kHeight);
    const std::vector<uint32_t> expected = ToneMapped(written, kWidth, kHeight);
    TFMXBitmapEx bitmap;
    ASSERT_TRUE(bitmap.LoadFromFileEx(path)) << v.name;
    ASSERT_EQ(bitmap.Width(), kWidth) << v.name;
    ASSERT_EQ(bitmap.Height(), kHeight) << v.name;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) wrong += PixelAt(bitmap, x, y) != expected[size_t(y * kWidth + x)];
    EXPECT_EQ(wrong, 0) << v.name;
    EXPECT_EQ(PixelAt(bitmap, 3, 2) & 0xFF0000u, 0u) << v.name << ": a negative value is black";

    const Bytes whole = ReadBytes(path);
    for (size_t cut : {size_t(0), size_t(10), whole.size() / 2, whole.size() - 1}) {
      const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
      ExpectRefusedUntouched(v.name, part, [](const Bytes& f, TBitmap& b) { return ReadEXR(f.data(), f.size(), b); });
    }
    for (size_t at = 0; at < whole.size(); at += whole.size() / 40) {
      Bytes damaged = whole;
      damaged[at] ^= 0x33;
      TBitmap bitmap2;
      ReadEXR(damaged.data(), damaged.size(), bitmap2);  // read or refused, never a crash
    }
  }
}

TEST(EXR, OversizedOrColourlessPicturesAreRefused) {
  QTemporaryDir dir;
  {
    // A header for 100000 x 100000 pixels whose pixels never come.
    Imf::Header header(100000, 100000);
    header.channels().insert("R", Imf::Channel(Imf::HALF));
    Imf::OutputFile out(QFile::encodeName(dir.filePath(QStringLiteral("huge.exr"))).constData(), header);
  }
  {
    Imf::Header header(4, 4);
    header.channels().insert("Z", Imf::Channel(Imf::FLOAT));  // depth only
    std::vector<float> depth(16, 1.0f);
    Imf::FrameBuffer frame;
    frame.insert("Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(depth.data()), sizeof(float), 4 * sizeof(float)));
    Imf::OutputFile out(QFile::encodeName(dir.filePath(QStringLiteral("depth.exr"))).constData(), header);
    out.setFrameBuffer(frame);
    out.writePixels(4);
  }
  for (const char* name : {"huge.exr", "depth.exr", "missing.exr"}) {
    TBitmap bitmap(1, 1);
    EXPECT_FALSE(LoadEXR(dir.filePath(QString::fromLatin1(name)), bitmap)) << name;
    EXPECT_EQ(bitmap.Width(), 1) << name;
  }
}
