// The command line and the viewer with the decoding helper: a helper that
// fails ends the job with its reason, and the viewer itself never loads a
// picture library.
#include "tRunOrbel.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

class DecoderFailureTest : public TScratchFolder, public ::testing::Test {};

// orbel beside the test build of its helper, which misbehaves on request.
TRun RunHooked(const QStringList& arguments) {
  return RunProgram(QStringLiteral(ORBEL_HOOKED_EXECUTABLE), arguments, NoDisplayEnvironment());
}

}  // namespace

TEST_F(DecoderFailureTest, ConvertEndsWithTheHelpersReason) {
  const struct {
    const char* Word;
    const char* Reason;
  } cases[] = {
      {"null", "its decoder stopped: segmentation fault"},
      {"open", "its decoder stopped: it made a system call its confinement forbids"},
      {"allocate", "its decoder ran out of memory"},
  };
  for (const auto& c : cases) {
    const QString input = Path(QLatin1String(c.Word) + QLatin1String(".png"));
    Write(QLatin1String(c.Word) + QLatin1String(".png"), QByteArray("orbel-decoder-test:") + c.Word);
    const TRun run = RunHooked({"--convert", input, Path("out.png")});
    ExpectRefused(run, QStringLiteral("Orbel can't open \"%1.png\".\n%2").arg(QLatin1String(c.Word), QLatin1String(c.Reason)),
                  Path("out.png"), c.Word);
  }
  // The same helper decodes an ordinary picture.
  ASSERT_TRUE(UvPicture(32, 16).save(Path("plain.png")));
  const TRun plain = RunHooked({"--convert", Path("plain.png"), Path("out.bmp")});
  EXPECT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
}

TEST_F(DecoderFailureTest, RenderEndsWithTheHelpersReason) {
  Write(QStringLiteral("null.jpg"), QByteArray("orbel-decoder-test:null"));
  const TRun run = RunProgram(QStringLiteral(ORBEL_HOOKED_EXECUTABLE),
                              {"--render", Path("view.png"), Path("null.jpg")},
                              QProcessEnvironment::systemEnvironment());
  ExpectRefused(run, QStringLiteral("Orbel can't open \"null.jpg\".\nits decoder stopped: segmentation fault"),
                Path("view.png"), "render");
}

// The viewer shows a TIFF (its picture mapped from the helper's memfd) with
// neither libtiff nor OpenEXR in its address space.
TEST_F(DecoderFailureTest, TheViewerLoadsNoPictureLibrary) {
  const QString tiff = QStringLiteral(ORBEL_LIBRARY_FIXTURES "/rgb8_tiles_lzw.tif");
  QProcess viewer;
  viewer.start(QStringLiteral(ORBEL_EXECUTABLE), {tiff});
  ASSERT_TRUE(viewer.waitForStarted(10000));
  const QString mapsName = QStringLiteral("/proc/%1/maps").arg(viewer.processId());
  QByteArray maps;
  QElapsedTimer waited;
  waited.start();
  while (!maps.contains("memfd:orbel-picture") && waited.elapsed() < 60000 &&
         viewer.state() == QProcess::Running) {
    QThread::msleep(50);
    QFile file(mapsName);
    if (file.open(QIODevice::ReadOnly)) maps = file.readAll();
  }
  viewer.kill();
  viewer.waitForFinished(10000);
  ASSERT_TRUE(maps.contains("memfd:orbel-picture")) << "the picture never arrived";
  for (const char* library : {"libtiff", "libOpenEXR", "libImath", "libIex"})
    EXPECT_FALSE(maps.contains(library)) << library << " is loaded in the viewer";
}

// The reason crosses from the helper as a kind and its details; the program
// words it in the user's language, under the usual first line.
TEST_F(DecoderFailureTest, TheReasonIsInTheUsersLanguage) {
  Write(QStringLiteral("broken.png"), QByteArray("\x89PNG but nothing after"));
  QProcessEnvironment japanese = NoDisplayEnvironment();
  for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) japanese.insert(QString::fromLatin1(name), QStringLiteral("ja_JP.UTF-8"));
  const TRun run = RunOrbel({"--convert", Path("broken.png"), Path("out.bmp")}, japanese);
  EXPECT_EQ(run.ExitCode, 1);
  // The last two lines: a library in the helper may have warned before.
  const QStringList lines = run.Err.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 2) << run.Err.toStdString();
  EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("broken.png"))) << run.Err.toStdString();
  EXPECT_EQ(lines.last(), QStringLiteral(u"ファイルが壊れています"));
}
