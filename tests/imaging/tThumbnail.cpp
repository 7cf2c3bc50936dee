// Reading a picture reduced for a thumbnail, and shrinking it: the rows a
// reduced read keeps are the picture's own rows, and the thumbnail is the
// picture's mean colour cell by cell.
#include "uFMXBitmapEx.h"
#include "uThumbnail.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

const QString kPSD = QStringLiteral(ORBEL_PSD_FIXTURES) + u'/';
const QString kHDR = QStringLiteral(ORBEL_IMAGING_FIXTURES) + QStringLiteral("/hdr/");

void ExpectKeepsEveryStepthRow(const QString& file, int side) {
  SCOPED_TRACE(file.toStdString());
  TFMXBitmapEx whole, reduced;
  ASSERT_TRUE(whole.LoadFromFileEx(file));
  TRowSkip skip;
  skip.Side = side;
  ASSERT_TRUE(LoadReducedPicture(file, reduced, skip));
  EXPECT_EQ(skip.Height, whole.Height());
  EXPECT_GT(skip.Step, 1);
  ASSERT_EQ(reduced.Width(), whole.Width());
  ASSERT_EQ(reduced.Height(), (whole.Height() + skip.Step - 1) / skip.Step);
  for (int y = 0; y < reduced.Height(); ++y)
    ASSERT_EQ(std::memcmp(reduced.Image().constScanLine(y), whole.Image().constScanLine(int(y * skip.Step)),
                          size_t(whole.Width()) * 4),
              0)
        << "row " << y;
}

}  // namespace

// Raw, PackBits and zip composites of every depth: the kept rows are the
// whole picture's rows (32-bit ones measure their light on the kept rows,
// which here are as bright as the rest).
TEST(ReducedRead, PhotoshopRowsAreThePicturesOwn) {
  for (const char* name : {"rgb8_raw.psd", "rgb8_rle.psd", "rgb8_zip.psd", "rgba16_rle.psd", "rgba16_zippred.psd",
                           "cmyk8.psd", "greya8_rle.psb", "rgb8_raw.psb", "rgba16_zippred.psb"})
    ExpectKeepsEveryStepthRow(kPSD + QLatin1String(name), 1);
}

// Radiance rows are tone-mapped by the light of the kept rows: for a picture
// whose rows are alike that is the whole picture's light.
TEST(ReducedRead, RadianceRowsAreThePicturesOwnWhenTheLightIsEven) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("even.hdr"));
  // A gradient across: every row the same. ImageMagick writes run-length scanlines.
  ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                              {QStringLiteral("-size"), QStringLiteral("40x160"), QStringLiteral("gradient:navy-orange"),
                               QStringLiteral("-rotate"), QStringLiteral("90"), file}),
            0);
  ExpectKeepsEveryStepthRow(file, 8);
}

TEST(ReducedRead, OtherFormatsReadEveryRow) {
  TFMXBitmapEx bitmap;
  TRowSkip skip;
  skip.Side = 1;
  ASSERT_TRUE(LoadReducedPicture(QStringLiteral(ORBEL_LIBRARY_FIXTURES "/rgb8_tiles_lzw.tif"), bitmap, skip));
  EXPECT_EQ(skip.Step, 1);
  EXPECT_EQ(skip.Height, bitmap.Height());
}

TEST(Thumbnail, SizeFitsTheSquareAndKeepsTheAspect) {
  const struct {
    int64_t Width, Height;
    int Side;
    QSize Expected;
  } cases[] = {
      {8192, 4096, 256, {256, 128}},   // an equirectangular panorama
      {4096, 8192, 256, {128, 256}},   // tall
      {100, 50, 256, {100, 50}},       // smaller: never enlarged
      {256, 256, 256, {256, 256}},
      {300000, 10, 128, {128, 1}},     // a strip keeps one row
      {1000, 333, 100, {100, 33}},     // rounded
  };
  for (const auto& c : cases)
    EXPECT_EQ(ThumbnailSize(c.Width, c.Height, c.Side), c.Expected) << c.Width << " x " << c.Height;
}

TEST(Thumbnail, EachPixelIsTheMeanOfItsArea) {
  // Columns of 4 alternate black and white; rows of 2 alternate opaque and
  // transparent green, which lends no colour.
  QImage picture(16, 8, QImage::Format_ARGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      picture.setPixel(x, y, y % 2 ? qRgba(0, 255, 0, 0) : (x / 4) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  const QImage small = ShrinkPicture(picture, QSize(4, 4));
  ASSERT_EQ(small.size(), QSize(4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int grey = x % 2 ? 255 : 0;
      EXPECT_EQ(small.pixel(x, y), qRgba(grey, grey, grey, 128)) << x << ", " << y;
    }
  EXPECT_EQ(ShrinkPicture(picture, QSize(2, 1)).pixel(0, 0), qRgba(128, 128, 128, 128));
  // Fewer rows than the size (a reduced read of a strip): rows repeat.
  const QImage strip = ShrinkPicture(picture.copy(0, 0, 16, 1), QSize(4, 3));
  EXPECT_EQ(strip.pixel(1, 2), qRgb(255, 255, 255));
}
