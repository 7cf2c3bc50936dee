// Tagged panoramas from file to view: exiftool writes the GPano tags (or the
// fixtures beside this file carry tags other tools wrote), the real
// executable renders them, and the view shows what the tags say.
#include "tPictures.h"
#include "tRunOrbel.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

class TaggedRenderTest : public TScratchFolder, public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) GTEST_SKIP() << "no exiftool";
  }

  // A u/v picture of this size tagged by exiftool with GPano name=value pairs.
  QString Tagged(const QString& name, QSize size, const QStringList& tags) {
    const QString file = Path(name);
    if (!UvPicture(size.width(), size.height()).save(file, nullptr, 95)) return {};
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
    for (const QString& tag : tags) arguments << QStringLiteral("-XMP-GPano:") + tag;
    arguments << file;
    return QProcess::execute(QStringLiteral("exiftool"), arguments) == 0 ? file : QString();
  }

  QImage Render(const QString& input, const QString& output, const QStringList& options) {
    const TRun run = RunOrbel(QStringList{"--render", Path(output), "--width", "200", "--height", "100"} + options +
                              QStringList{input});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    return QImage(Path(output));
  }
};

bool IsBlack(QRgb pixel) { return qRed(pixel) < 8 && qGreen(pixel) < 8 && qBlue(pixel) < 8; }

}  // namespace

TEST_F(TaggedRenderTest, AHorizonBandLeavesThePolesBlackUnlessTheTagsAreIgnored) {
  const QString band = Tagged("band.jpg", {512, 128},
                              {"FullPanoWidthPixels=512", "FullPanoHeightPixels=256", "CroppedAreaImageWidthPixels=512",
                               "CroppedAreaImageHeightPixels=128", "CroppedAreaLeftPixels=0",
                               "CroppedAreaTopPixels=64"});
  ASSERT_FALSE(band.isEmpty()) << "convert or exiftool failed";

  const QImage ahead = Render(band, "ahead.png", {"--size", "1024"});
  EXPECT_NEAR(qRed(Centre(ahead)), 128, 6) << "the band's centre ahead";
  EXPECT_NEAR(qGreen(Centre(ahead)), 128, 6) << "half way down the band, not the sphere";

  EXPECT_TRUE(IsBlack(Centre(Render(band, "pole.png", {"--size", "1024", "--pitch", "80"}))))
      << "above the band the sphere is black";
  const QRgb stretched = Centre(Render(band, "ignored.png", {"--size", "1024", "--pitch", "80", "--ignore-metadata"}));
  EXPECT_FALSE(IsBlack(stretched)) << "untagged, the picture reaches the pole";
}

TEST_F(TaggedRenderTest, TheViewStartsWhereTheTagsSay) {
  struct Case {
    const char* name;
    QStringList tags;
    int red;  // u * 256 at the view's centre
  };
  const Case cases[] = {
      {"pose heading 90, initial heading 180: 90 degrees right of the centre",
       {"PoseHeadingDegrees=90", "InitialViewHeadingDegrees=180"}, 192},
      {"initial heading 90 alone: the picture's centre is heading 0", {"InitialViewHeadingDegrees=90"}, 192},
      {"pose heading alone changes nothing", {"PoseHeadingDegrees=90"}, 128},
  };
  int index = 0;
  for (const Case& c : cases) {
    const QString name = QStringLiteral("posed%1.jpg").arg(index++);
    const QString file = Tagged(name, {512, 256}, c.tags);
    ASSERT_FALSE(file.isEmpty()) << c.name;
    const QImage view = Render(file, name + QStringLiteral(".png"), {"--size", "1024"});
    EXPECT_NEAR(qRed(Centre(view)), c.red, 6) << c.name;
    EXPECT_NEAR(qGreen(Centre(view)), 128, 6) << c.name;
    const QImage ignored = Render(file, name + QStringLiteral(".plain.png"), {"--size", "1024", "--ignore-metadata"});
    EXPECT_NEAR(qRed(Centre(ignored)), 128, 6) << c.name << ", tags ignored";
  }
}

namespace {

class TaggedFixtureTest : public TScratchFolder, public ::testing::Test {
 protected:
  // The view's centre of a fixture rendered 200 x 100 from the sphere's centre.
  QRgb CentreOf(const char* fixture, const QStringList& options = {}) {
    const QString output = Path(QString::fromLatin1(fixture) + QStringLiteral(".png"));
    const TRun run = RunOrbel(QStringList{"--render", output, "--width", "200", "--height", "100", "--size", "1024"} +
                              options + QStringList{QStringLiteral(ORBEL_TAGGED_FIXTURES "/") + fixture});
    EXPECT_EQ(run.ExitCode, 0) << fixture << ": " << run.Err.toStdString();
    return Centre(QImage(output));
  }
};

}  // namespace

// The fixtures are u/v ramps (make.sh): at the view's centre red is 256 u and
// green 256 v of the picture or the movie's frame.
TEST_F(TaggedFixtureTest, TheViewShowsWhatOtherToolsTagged) {
  struct Case {
    const char* fixture;
    const char* why;
    int red;
  };
  const Case cases[] = {
      {"yaw90.mp4", "yaw 90 turns the picture counter-clockwise: the world's front shows u = 0.75", 192},
      {"right_left.mp4", "the left eye is the right half, whose centre is u = 0.75", 192},
      {"left_strip.jpg", "a part at the left end, untold where to start: its centre", 128},
      {"across_seam.jpg", "a part across the seam, untold where to start: its centre", 128},
      {"xmp_after_idat.png", "the initial view 90 right, in XMP after the image data", 192},
      {"second_xmp.jpg", "the initial view 90 right, in the second XMP packet", 192},
  };
  for (const Case& c : cases) {
    const QRgb centre = CentreOf(c.fixture);
    EXPECT_NEAR(qRed(centre), c.red, 8) << c.fixture << ": " << c.why;
    EXPECT_NEAR(qGreen(centre), 128, 8) << c.fixture << ": " << c.why;
    EXPECT_NEAR(qRed(CentreOf(c.fixture, {"--ignore-metadata"})), 128, 8) << c.fixture << ", tags ignored";
  }
}

// Hugin's nona cropped to its picture's area (tests/imaging/libraries/canvas):
// 120 x 60 degrees at the centre of a 360 x 180 panorama, red across it,
// green down it. Its own header places it: TIFF's position and full-canvas
// tags, OpenEXR's data window inside its display window.
TEST_F(TaggedRenderTest, AStitchersCroppedOutputLiesWhereItsHeaderSays) {
  const QString canvas = QStringLiteral(ORBEL_LIBRARY_FIXTURES "/canvas/");
  for (const char* name : {"nona_cropped.tif", "nona_cropped.exr"}) {
    SCOPED_TRACE(name);
    const QString file = canvas + QString::fromLatin1(name);
    EXPECT_FALSE(IsBlack(Centre(Render(file, "ahead.png", {"--size", "1024"})))) << "the picture ahead";
    EXPECT_FALSE(IsBlack(Centre(Render(file, "right.png", {"--size", "1024", "--yaw", "45"}))));
    EXPECT_TRUE(IsBlack(Centre(Render(file, "above.png", {"--size", "1024", "--pitch", "60"}))))
        << "30 degrees up is its top edge";
    EXPECT_TRUE(IsBlack(Centre(Render(file, "aside.png", {"--size", "1024", "--yaw", "90"}))))
        << "60 degrees right is its right edge";
    EXPECT_FALSE(IsBlack(Centre(Render(file, "ignored.png", {"--size", "1024", "--pitch", "60", "--ignore-metadata"}))))
        << "untagged, the picture reaches the pole";
  }
  // 45 degrees right of the centre is the source's column 105 of 120.
  const QImage right = Render(canvas + QStringLiteral("nona_cropped.tif"), "red.png", {"--size", "1024", "--yaw", "45"});
  EXPECT_NEAR(qRed(Centre(right)), 223, 8);
  EXPECT_NEAR(qGreen(Centre(right)), 128, 8);

  // GPano tags say otherwise: the picture is the whole panorama.
  const QString tagged = Path("tagged.tif");
  ASSERT_TRUE(QFile::copy(canvas + QStringLiteral("nona_cropped.tif"), tagged));
  ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"),
                              {"-q", "-overwrite_original", "-XMP-GPano:FullPanoWidthPixels=124",
                               "-XMP-GPano:FullPanoHeightPixels=64", "-XMP-GPano:CroppedAreaImageWidthPixels=124",
                               "-XMP-GPano:CroppedAreaImageHeightPixels=64", "-XMP-GPano:CroppedAreaLeftPixels=0",
                               "-XMP-GPano:CroppedAreaTopPixels=0", tagged}),
            0);
  EXPECT_FALSE(IsBlack(Centre(Render(tagged, "tagged.png", {"--size", "1024", "--pitch", "60"}))))
      << "the tags' whole panorama reaches the pole";
}
