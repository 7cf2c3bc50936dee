// Names that are not valid UTF-8 (old archives, other systems' disks) given
// on the command line reach the readers and the player byte for byte.
#include "tRunOrbel.h"

#include <QBuffer>
#include <QDir>

#include <filesystem>
#include <fstream>

namespace {

constexpr QRgb kOlive = qRgb(128, 128, 0);

class ByteNameTest : public TScratchFolder, public ::testing::Test {
 protected:
  // QTemporaryDir cannot remove what Qt cannot name.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(Folder().toStdString(), ignored);
  }
  // The folder's bytes followed by name's: name may hold any byte.
  std::string Bytes(const std::string& name) const { return Folder().toStdString() + '/' + name; }
  // The same path for RunOrbelPrintf, whose escapes give the other bytes.
  QString Format(const char* name) const { return Folder() + u'/' + QString::fromLatin1(name); }

  void WriteOlive(const std::string& name, const char* format) const {
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(kOlive);
    QBuffer encoded;
    ASSERT_TRUE(encoded.open(QIODevice::WriteOnly) && picture.save(&encoded, format));
    std::ofstream(Bytes(name), std::ios::binary).write(encoded.data().constData(), encoded.data().size());
  }
};

bool NearOlive(QRgb pixel) {
  return std::abs(qRed(pixel) - 128) < 12 && std::abs(qGreen(pixel) - 128) < 12 && qBlue(pixel) < 24;
}

}  // namespace

TEST_F(ByteNameTest, ConvertReadsAndNamesAPictureWhoseNameIsNotUtf8) {
  WriteOlive("bad\xFF.jpg", "jpg");
  const TRun run = RunOrbelPrintf({"--convert", Format("bad\\377.jpg"), Format("out.png")}, NoDisplayEnvironment());
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QImage result(Path("out.png"));
  ASSERT_EQ(result.size(), QSize(64, 32));
  EXPECT_TRUE(NearOlive(result.pixel(32, 16)));

  // A missing one is named with the replacement character in the error.
  const TRun missing =
      RunOrbelPrintf({"--convert", Format("gone\\377.jpg"), Format("out2.png")}, NoDisplayEnvironment());
  ExpectRefused(missing, QStringLiteral(u"Orbel can't open \"gone\uFFFD.jpg\"."), Path("out2.png"), "missing");
}

// The writers go through Qt's names, which would replace the byte and write
// another file while reporting success: such an output is refused instead.
TEST_F(ByteNameTest, AnOutputNameThatIsNotUtf8IsRefusedNotWrittenElsewhere) {
  WriteOlive("in.png", "png");
  for (const QStringList& job : {QStringList{"--convert", Format("in.png"), Format("out\\377.png")},
                                 QStringList{"--render", Format("out\\377.png"), Format("in.png")}}) {
    const TRun run = RunOrbelPrintf(job);
    EXPECT_EQ(run.ExitCode, 1) << job.first().toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral(u"Orbel can't save \"out\uFFFD.png\"."))) << run.Err.toStdString();
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList{"in.png"}) << job.first().toStdString();
  }
}

TEST_F(ByteNameTest, RenderShowsAPictureAndAMovieWhoseNamesAreNotUtf8) {
  WriteOlive("pano\xFE.png", "png");
  const TRun picture =
      RunOrbelPrintf({"--render", Format("view.png"), "--width", "64", "--height", "32", Format("pano\\376.png")});
  ASSERT_EQ(picture.ExitCode, 0) << picture.Err.toStdString();
  EXPECT_TRUE(NearOlive(Centre(QImage(Path("view.png")))));

  // An olive movie: the player opens it by its bytes too.
  const TRun gst = RunProgram(
      "gst-launch-1.0",
      {"-q", "videotestsrc", "pattern=solid-color", "foreground-color=0xff808000", "num-buffers=5", "!",
       "video/x-raw,width=128,height=64,framerate=10/1,format=I420", "!", "x264enc", "!", "mp4mux", "!", "filesink",
       "location=" + Path("olive.mp4")},
      QProcessEnvironment::systemEnvironment());
  ASSERT_EQ(gst.ExitCode, 0) << gst.Err.toStdString();
  std::filesystem::rename(Bytes("olive.mp4"), Bytes("movie\xFF.mp4"));
  const TRun movie =
      RunOrbelPrintf({"--render", Format("frame.png"), "--width", "64", "--height", "32", Format("movie\\377.mp4")});
  ASSERT_EQ(movie.ExitCode, 0) << movie.Err.toStdString();
  EXPECT_TRUE(NearOlive(Centre(QImage(Path("frame.png")))));
}
