// orbel --thumbnail through the real executable, without a display, on files
// ImageMagick and OpenImageIO wrote: what file managers call for PSD, PSB,
// Radiance, OpenEXR and TGA files.
#include "tRunOrbel.h"

#include <QDir>
#include <QStandardPaths>

#include <cmath>

namespace {

class ThumbnailCommandTest : public TScratchFolder, public ::testing::Test {
 protected:
  static TRun Thumbnail(const QString& size, const QString& input, const QString& output,
                        const QString& program = QStringLiteral(ORBEL_EXECUTABLE)) {
    return RunProgram(program, {"--thumbnail", size, input, output}, NoDisplayEnvironment());
  }

  // A 400 x 200 panorama-like picture as PNG: a gradient with a dark band.
  QString Source() {
    const QString png = Path("source.png");
    if (!QFile::exists(png)) {
      QImage picture = UvPicture(400, 200);
      for (int y = 120; y < 140; ++y)
        for (int x = 0; x < 400; ++x) picture.setPixel(x, y, qRgb(20, 30, 40));
      EXPECT_TRUE(picture.save(png));
    }
    return png;
  }

  // The source in another format, by a tool that writes it; empty when the
  // tool is missing.
  QString Written(const QString& name) {
    const QString path = Path(name);
    const bool exr = name.endsWith(QLatin1String(".exr"));
    const QString tool = exr ? QStringLiteral("oiiotool") : QStringLiteral("convert");
    if (QStandardPaths::findExecutable(tool).isEmpty()) return {};
    const QStringList arguments = exr ? QStringList{Source(), QStringLiteral("-o"), path} : QStringList{Source(), path};
    EXPECT_EQ(QProcess::execute(tool, arguments), 0) << name.toStdString();
    return path;
  }
};

// The mean difference of two pictures of one size, over the colour channels.
double MeanDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

}  // namespace

// Each format: a PNG within the size, the aspect kept, and the picture the
// viewer shows (--convert's tone-mapped picture) shrunk.
TEST_F(ThumbnailCommandTest, EachFormatGivesThePictureShrunk) {
  for (const char* name : {"magick.psd", "magick.psb", "magick.hdr", "oiio.exr", "magick.tga"}) {
    SCOPED_TRACE(name);
    const QString input = Written(QString::fromLatin1(name));
    if (input.isEmpty()) {
      ADD_FAILURE() << "no tool writes " << name << " (scripts/setup test installs them)";
      continue;
    }
    // 64 pixels: the PSD and Radiance readers keep every third row.
    const TRun run = Thumbnail(QStringLiteral("64"), input, Path("thumb.png"));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
    const QImage thumbnail(Path("thumb.png"), "png");
    ASSERT_EQ(thumbnail.size(), QSize(64, 32));

    const TRun convert = RunOrbel({"--convert", input, Path("whole.png")}, NoDisplayEnvironment());
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err.toStdString();
    const QImage expected = QImage(Path("whole.png")).scaled(64, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(MeanDifference(thumbnail, expected), 4.0);
  }
}

TEST_F(ThumbnailCommandTest, SizeFitsTheLongerSideAndNeverEnlarges) {
  QImage tall = UvPicture(50, 300);
  ASSERT_TRUE(tall.save(Path("tall.png")));
  const struct {
    const char* Input;
    const char* Size;
    QSize Expected;
  } cases[] = {{"tall.png", "100", {17, 100}}, {"tall.png", "1024", {50, 300}}};
  for (const auto& c : cases) {
    // File managers name the output as they like: it is a PNG all the same.
    const TRun run = Thumbnail(QLatin1String(c.Size), Path(c.Input), Path("out.thumbnail"));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(Read("out.thumbnail").startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(QImage(Path("out.thumbnail"), "png").size(), c.Expected) << c.Size;
  }
}

// Damaged, empty, huge and non-picture files: exit status 1 with the reason,
// no output file at all, and never a crash.
TEST_F(ThumbnailCommandTest, BadInputLeavesNoOutput) {
  // A 2048 x 40000 run-length TGA: a few megabytes of file, 312 MiB of picture.
  QByteArray huge(18, '\0');
  huge[2] = 10;  // run-length true colour
  huge[12] = char(2048 & 0xFF), huge[13] = char(2048 >> 8);
  huge[14] = char(40000 & 0xFF), huge[15] = char(40000 >> 8);
  huge[16] = 24;
  const QByteArray packet("\xFF\x10\x20\x30", 4);  // 128 pixels of one colour
  huge += packet.repeated(2048 / 128 * 40000);
  Write("huge.tga", huge);
  Write("empty.psd", {});
  Write("text.hdr", "not a picture\n");
  Write("notes.txt", "not a picture\n");
  ASSERT_TRUE(UvPicture(64, 32).save(Path("png.psd"), "png"));  // PNG bytes under a PSD name
  const QString psd = Written(QStringLiteral("magick.psd"));
  ASSERT_FALSE(psd.isEmpty());
  Write("cut.psd", Read("magick.psd").left(20));  // the header cut short

  const struct {
    const char* Input;
    const char* Says;
  } cases[] = {
      {"huge.tga", "it is too large: 313 MiB, where the limit is 256 MiB"},
      {"empty.psd", "can't open \"empty.psd\""},
      {"cut.psd", "can't open \"cut.psd\""},
      {"png.psd", "can't open \"png.psd\""},
      {"text.hdr", "can't open \"text.hdr\""},
      {"notes.txt", "can't open \"notes.txt\""},
      {"missing.tga", "can't open \"missing.tga\""},
  };
  for (const auto& c : cases) {
    const TRun run = Thumbnail(QStringLiteral("256"), Path(c.Input), Path("out.png"));
    ExpectRefused(run, QString::fromUtf8(c.Says), Path("out.png"), c.Input);
    EXPECT_EQ(QDir(Folder()).entryList({"out*", ".out*"}, QDir::Files | QDir::Hidden), QStringList())
        << c.Input << ": a partial file was left";
  }
}

TEST_F(ThumbnailCommandTest, AHelperThatCrashesEndsTheJob) {
  Write("null.psd", "orbel-decoder-test:null");
  const TRun run = Thumbnail(QStringLiteral("256"), Path("null.psd"), Path("out.png"),
                             QStringLiteral(ORBEL_HOOKED_EXECUTABLE));
  ExpectRefused(run, QStringLiteral("its decoder stopped: segmentation fault"), Path("out.png"), "null");
}

TEST_F(ThumbnailCommandTest, WrongCommandLinesAreUsageErrors) {
  for (const QStringList& arguments :
       {QStringList{"--thumbnail", "0", "a.psd", "b.png"}, QStringList{"--thumbnail", "big", "a.psd", "b.png"},
        QStringList{"--thumbnail", "5000", "a.psd", "b.png"}, QStringList{"--thumbnail", "256", "a.psd"},
        QStringList{"--thumbnail", "256", "--convert", "a.psd", "b.png"}}) {
    const TRun run = RunOrbel(arguments, NoDisplayEnvironment());
    EXPECT_EQ(run.ExitCode, 2) << arguments.join(u' ').toStdString();
    EXPECT_TRUE(run.Err.contains("Try \"orbel --help\"")) << run.Err.toStdString();
  }
}
