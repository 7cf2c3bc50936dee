// The built-in pictures: present under their names, decodable, the right
// size and format, and drawn the way their users rely on.
#include "uResources.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct TPictureCase {
  const char* Name;
  const char* Format;
  int Width, Height;
};

const TPictureCase kPictures[] = {
    {"IMG_STARTUP", "jpeg", 4096, 2048},
    {"IMG_MFSTART", "png", 60, 60},
    {"IMG_MFPAUSE", "png", 60, 60},
    {"IMG_MFBWARD", "png", 60, 60},
    {"IMG_MFFWARD", "png", 60, 60},
    {"IMG_VOLUMEB", "png", 60, 60},
    {"IMG_VOLUMEW", "png", 60, 60},
    {"IMG_OPEN", "png", 60, 60},
    {"IMG_SNAPSHOT", "png", 60, 60},
    {"IMG_RESET", "png", 60, 60},
    {"IMG_BACK", "png", 60, 60},
    {"IMG_NEXT", "png", 60, 60},
    {"IMG_APPICON", "png", 256, 256},
};

// The pictures drawn over the scene: white glyphs on transparent.
const char* const kOverlayIcons[] = {"IMG_MFSTART", "IMG_MFPAUSE", "IMG_MFBWARD", "IMG_MFFWARD",
                                     "IMG_OPEN",    "IMG_SNAPSHOT", "IMG_RESET",  "IMG_BACK",
                                     "IMG_NEXT"};

QImage Load(const char* name) {
  return QImage(QStringLiteral(":/") + QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(Resources, EachPictureDecodesWithItsFormatAndSize) {
  QStringList expected;
  for (const TPictureCase& c : kPictures) expected << QString::fromLatin1(c.Name);
  expected.sort();
  EXPECT_EQ(ResourcePictureNames(), expected) << "a picture without expectations here";
  for (const TPictureCase& c : kPictures) {
    SCOPED_TRACE(c.Name);
    QImageReader reader(QStringLiteral(":/") + QString::fromLatin1(c.Name));
    EXPECT_EQ(reader.format(), QByteArray(c.Format));
    const QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(img.width(), c.Width);
    EXPECT_EQ(img.height(), c.Height);
  }
}

TEST(Resources, OverlayIconsAreWhiteOnTransparent) {
  for (const char* name : kOverlayIcons) {
    SCOPED_TRACE(name);
    const QImage img = Load(name);
    ASSERT_FALSE(img.isNull());
    for (QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 59), QPoint(59, 59)})
      EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // Opaque means the glyph itself (the halo is translucent): white, give or
    // take the rounding where an antialiased edge meets the halo.
    int white = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        if (qAlpha(p) < 255) continue;
        ASSERT_GE(std::min({qRed(p), qGreen(p), qBlue(p)}), 245) << x << "," << y;
        white += p == qRgb(255, 255, 255);
      }
    EXPECT_GT(white, 100);  // a glyph, not a few stray pixels
  }
}

// The volume bar shows IMG_VOLUMEW and pastes IMG_VOLUMEB over it from the
// bottom up to the level: both opaque, one the other's exact inverse.
TEST(Resources, VolumePicturesAreOpaqueInverses) {
  const QImage white = Load("IMG_VOLUMEW"), black = Load("IMG_VOLUMEB");
  ASSERT_EQ(white.size(), black.size());
  EXPECT_EQ(white.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(white.pixel(20, 30), qRgb(255, 255, 255));  // inside the speaker
  for (int y = 0; y < white.height(); ++y)
    for (int x = 0; x < white.width(); ++x) {
      const QRgb w = white.pixel(x, y), b = black.pixel(x, y);
      ASSERT_EQ(qAlpha(w), 255);
      ASSERT_EQ(b, qRgb(255 - qRed(w), 255 - qGreen(w), 255 - qBlue(w))) << x << "," << y;
    }
}
