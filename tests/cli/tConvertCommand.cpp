// orbel --convert through the real executable, always without a display.
#include "tRunOrbel.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Partly transparent, so that a format that keeps alpha has to keep it.
QImage TranslucentPicture(int width, int height) {
  QImage picture = UvPicture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, (picture.pixel(x, y) & 0x00FFFFFF) | ((x * 255 / width) << 24));
  return picture;
}

QImage Pixels(const QString& fileName) { return QImage(fileName).convertToFormat(QImage::Format_ARGB32); }

class ConvertFixture : protected TScratchFolder {
 protected:
  static TRun Convert(const QString& input, const QString& output, rlim_t fileLimit = 0) {
    return RunOrbel({"--convert", input, output}, NoDisplayEnvironment(), fileLimit);
  }
};

struct RoundTrip {
  const char* extension;
  bool translucent;
};

void PrintTo(const RoundTrip& trip, std::ostream* os) {
  *os << trip.extension << (trip.translucent ? " with alpha" : "");
}

class ConvertRoundTripTest : public ConvertFixture, public ::testing::TestWithParam<RoundTrip> {};

class ConvertCommandTest : public ConvertFixture, public ::testing::Test {};

}  // namespace

TEST_P(ConvertRoundTripTest, PixelsSurviveTheWayThereAndBack) {
  const RoundTrip& trip = GetParam();
  const QImage source = trip.translucent ? TranslucentPicture(64, 32) : UvPicture(64, 32);
  ASSERT_TRUE(source.save(Path("source.png")));
  const QString middle = Path(QStringLiteral("middle.") + QString::fromLatin1(trip.extension));

  const TRun there = Convert(Path("source.png"), middle);
  ASSERT_EQ(there.ExitCode, 0) << there.Err.toStdString();
  const TRun back = Convert(middle, Path("back.png"));
  ASSERT_EQ(back.ExitCode, 0) << back.Err.toStdString();

  const QImage result = Pixels(Path("back.png"));
  ASSERT_EQ(result.size(), source.size());
  EXPECT_TRUE(result == source.convertToFormat(QImage::Format_ARGB32));
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertRoundTripTest,
                         ::testing::Values(RoundTrip{"bmp", false}, RoundTrip{"png", true}, RoundTrip{"psd", false},
                                           RoundTrip{"tga", false}, RoundTrip{"TGA", true}));

TEST_F(ConvertCommandTest, JpegOutputIsCloseToTheSource) {
  ASSERT_TRUE(UvPicture(64, 32).save(Path("source.bmp")));
  const TRun run = Convert(Path("source.bmp"), Path("out.JPEG"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QImage result = Pixels(Path("out.JPEG"));
  ASSERT_EQ(result.size(), QSize(64, 32));
  EXPECT_NEAR(qRed(result.pixel(48, 16)), 192, 8);
  EXPECT_NEAR(qGreen(result.pixel(48, 24)), 192, 8);
}

TEST_F(ConvertCommandTest, RadianceHdrIsToneMappedTo8Bits) {
  // 16 x 4 run-length scanlines: the left half bright (1.5), the right half
  // dim (1/64). Each component plane is two runs of 8.
  QByteArray hdr("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 16\n");
  const uint8_t bright[4] = {0xC0, 0xC0, 0xC0, 0x81}, dim[4] = {0x40, 0x40, 0x40, 0x7C};
  for (int y = 0; y < 4; ++y) {
    hdr += QByteArray("\x02\x02\x00\x10", 4);
    for (int c = 0; c < 4; ++c) {
      const char runs[4] = {char(128 + 8), char(bright[c]), char(128 + 8), char(dim[c])};
      hdr += QByteArray(runs, 4);
    }
  }
  Write(QStringLiteral("scene.hdr"), hdr);

  const TRun run = Convert(Path("scene.hdr"), Path("scene.png"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QImage result = Pixels(Path("scene.png"));
  ASSERT_EQ(result.size(), QSize(16, 4));
  EXPECT_GT(qGray(result.pixel(2, 2)), qGray(result.pixel(13, 2)) + 20);
}

TEST_F(ConvertCommandTest, FilesItCannotReadOrWriteGiveTheErrorText) {
  ASSERT_TRUE(UvPicture(16, 8).save(Path("good.png")));
  Write(QStringLiteral("broken.png"), QByteArray("\x89PNG but nothing after"));
  Write(QStringLiteral("picture.gif"), QByteArray("GIF89a"));
  struct Case {
    const char* input;
    const char* output;
    const char* says;
  };
  const Case cases[] = {
      {"missing.png", "a.bmp", "Orbel can't open \"missing.png\"."},
      {"broken.png", "b.bmp", "Orbel can't open \"broken.png\".\nit is damaged\n"},
      {"picture.gif", "c.bmp", "Orbel can't open \"picture.gif\"."},
      {"good.png", "d.hdr", "Orbel can't save \"d.hdr\"."},
      {"good.png", "e.gif", "Orbel can't save \"e.gif\"."},
      {"good.png", "no-such-folder/f.png", "Orbel can't save \"f.png\"."},
  };
  for (const Case& c : cases) {
    const QString output = Path(QString::fromLatin1(c.output));
    const TRun run = Convert(Path(QString::fromLatin1(c.input)), output);
    ExpectRefused(run, QString::fromUtf8(c.says), output, std::string(c.input) + " -> " + c.output);
  }
}

// A write that fails part way must not cost the picture already there.
TEST_F(ConvertCommandTest, AFailedWriteLeavesTheExistingOutputAsItWas) {
  // Wider than JPEG (65500) and TGA (65535) can store; one row keeps it small.
  ASSERT_TRUE(UvPicture(70000, 1).save(Path("wide.png")));
  for (const char* name : {"kept.jpg", "kept.tga"}) {
    const QByteArray before = QByteArray("an earlier picture: ") + name;
    Write(QString::fromLatin1(name), before);
    const TRun run = Convert(Path("wide.png"), Path(QString::fromLatin1(name)));
    ExpectRefused(run, QStringLiteral("Orbel can't save \"%1\".").arg(QString::fromLatin1(name)),
                  Path(QString::fromLatin1(name)), name, before);
  }
  // A folder in the output's place is no file to replace.
  ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("folder.png")));
  const TRun run = Convert(Path("wide.png"), Path("folder.png"));
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(QFileInfo(Path("folder.png")).isDir());
}

// A disk that fills part way through a write: every output format fails with
// the error text and the picture already there stays whole, with no
// temporary file left beside it. A small picture fits the writer's buffer
// and fails only at its last flush; a big one fails while it is written.
TEST_F(ConvertCommandTest, AWriteThatRunsOutOfSpaceFailsAndKeepsTheOldFile) {
  const struct {
    int width, height;
    rlim_t limit;
  } sizes[] = {{64, 32, 1024}, {512, 256, 16 * 1024}};
  for (const auto& size : sizes) {
    // Noise: no format packs it into the bytes the files may take.
    QImage noise(size.width, size.height, QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y)
      for (int x = 0; x < noise.width(); ++x)
        noise.setPixel(x, y, 0xFF000000u | ((state = state * 1664525u + 1013904223u) >> 8));
    ASSERT_TRUE(noise.save(Path("noise.png")));
    for (const char* name : {"kept.jpg", "kept.png", "kept.bmp", "kept.psd", "kept.tga"}) {
      const std::string label = std::string(name) + " of " + std::to_string(size.width);
      const QByteArray before = QByteArray("an earlier picture: ") + name;
      Write(QString::fromLatin1(name), before);
      const TRun run = Convert(Path("noise.png"), Path(QString::fromLatin1(name)), size.limit);
      ExpectRefused(run, QStringLiteral("Orbel can't save \"%1\".").arg(QString::fromLatin1(name)),
                    Path(QString::fromLatin1(name)), label, before);
      EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden),
                (QStringList{QString::fromLatin1(name), QStringLiteral("noise.png")}))
          << label << ": no leftovers";
      QFile::remove(Path(QString::fromLatin1(name)));
    }
  }
}

// The formats read through libraries convert like any other picture.
TEST_F(ConvertCommandTest, TiffAndPsbInputsConvert) {
  const QString fixtures = QStringLiteral(ORBEL_LIBRARY_FIXTURES "/");
  const TRun run = Convert(fixtures + QStringLiteral("rgba16_tiles_zip.tif"), Path("out.png"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  EXPECT_EQ(QImage(Path("out.png")).size(), QSize(24, 16));
  // A PSD named .psb goes to the same reader.
  ASSERT_EQ(Convert(Path("out.png"), Path("copy.psd")).ExitCode, 0);
  ASSERT_TRUE(QFile::copy(Path("copy.psd"), Path("copy.psb")));
  const TRun psb = Convert(Path("copy.psb"), Path("back.png"));
  ASSERT_EQ(psb.ExitCode, 0) << psb.Err.toStdString();
  EXPECT_EQ(QImage(Path("back.png")).size(), QSize(24, 16));
}
