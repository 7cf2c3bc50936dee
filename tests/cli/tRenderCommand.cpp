// orbel --render through the real executable: what the written view shows,
// its size, and the files it refuses.
#include "tMovies.h"
#include "tRunOrbel.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Each test gets its own scratch folder; SetUp saves a 512 x 256 UvPicture there as pano.png. Its
// red and green channels are read back as u * 256 and v * 256 to tell where a view looked.
class RenderCommandTest : public TScratchFolder, public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UvPicture(512, 256).save(Path("pano.png"))); }
};

}  // namespace

// Worked numbers: the reset view looks at u = 0.5, v = 0.5, giving red 128 and green 128. Yaw 90
// adds 90 / 360 = 0.25 to u, so red is 192, and yaw -90 gives 64. Pitch 45 moves v up by 45 / 180
// = 0.25, so green is 64. The JPEG case allows 10 instead of 4 because its encoding is lossy.
TEST_F(RenderCommandTest, WritesTheViewAtTheRequestedSizeAndDirection) {
  struct Case {
    const char* name;
    QStringList options;
    const char* output;
    int width, height;
    int red, green;  // expected u * 256 and v * 256 at the view centre
    int tolerance;
  };
  const Case cases[] = {
      {"defaults: the reset view, 1280 x 640", {}, "reset.png", 1280, 640, 128, 128, 4},
      {"yaw 90 looks at u = 0.75", {"--yaw", "90", "--width", "320", "--height", "160"}, "yaw.bmp", 320, 160,
       192, 128, 4},
      {"yaw -90 from near the centre", {"--yaw=-90", "--size", "1024", "--width", "161", "--height", "161"},
       "west.png", 161, 161, 64, 128, 4},
      {"pitch 45 looks above the horizon", {"--pitch", "45", "--size", "1024", "--width", "240", "--height", "120"},
       "up.jpg", 240, 120, 128, 64, 10},
  };
  // The yaw -90 case uses the "--yaw=-90" form so that the negative number stays tied to its
  // option.
  for (const Case& c : cases) {
    const QString output = Path(QString::fromLatin1(c.output));
    // The output path follows --render directly, and the panorama comes last, after every option.
    const TRun run = RunOrbel(QStringList{"--render", output} + c.options + QStringList{Path("pano.png")});
    ASSERT_EQ(run.ExitCode, 0) << c.name << ": " << run.Err.toStdString();
    const QImage view(output);
    ASSERT_FALSE(view.isNull()) << c.name;
    EXPECT_EQ(view.size(), QSize(c.width, c.height)) << c.name;
    const QRgb pixel = Centre(view);
    EXPECT_NEAR(qRed(pixel), c.red, c.tolerance) << c.name;
    EXPECT_NEAR(qGreen(pixel), c.green, c.tolerance) << c.name;
  }
}

// The projections from the centre through the real executable: the centre of
// a little planet is the nadir; a fisheye's horizontal edge lies fov / 2 off
// its axis; past the back it is black; --size changes nothing.
TEST_F(RenderCommandTest, ProjectionsDrawFromTheCentre) {
  // Worked numbers for the cases: a 180 fisheye's right edge is 90 degrees right of u = 0.5, so
  // red is 192. A stereographic 180 view's left edge is 90 degrees left, so red is 64. A
  // rectilinear 90 view turned by yaw 90 has its left edge at u = 0.75 - 0.125, so red is 160.
  struct Case {
    const char* name;
    QStringList options;
    QPoint at;       // in a 320 x 160 view
    // -2 in red means only green is checked. At the nadir every u meets, so red has no one
    // expected value, and green 255 is the bottom row.
    int red, green;  // u * 256, v * 256 there; -1: black
  };
  const Case cases[] = {
      {"little planet: the nadir at the centre", {"--little-planet"}, {160, 80}, -2, 255},
      {"fisheye 180: the right edge looks 90 right", {"--projection", "fisheye", "--fov", "180"}, {319, 80}, 192, 128},
      {"fisheye 360: the corner is past the back", {"--projection", "fisheye", "--fov", "360"}, {0, 0}, -1, -1},
      {"stereographic 180, size 8: from the centre all the same",
       {"--projection", "stereographic", "--fov", "180", "--size", "8"}, {0, 80}, 64, 128},
      {"rectilinear 90 turned: the left edge", {"--fov", "90", "--yaw", "90"}, {0, 80}, 160, 128},
  };
  for (const Case& c : cases) {
    const QString output = Path(QStringLiteral("projected.png"));
    const TRun run = RunOrbel(QStringList{"--render", output, "--width", "320", "--height", "160"} + c.options +
                              QStringList{Path("pano.png")});
    ASSERT_EQ(run.ExitCode, 0) << c.name << ": " << run.Err.toStdString();
    const QImage view(output);
    ASSERT_EQ(view.size(), QSize(320, 160)) << c.name;
    const QRgb pixel = view.pixel(c.at);
    // A pixel past the back must be black: its three channels may add up to 6 at most.
    if (c.red == -1) {
      EXPECT_LE(qRed(pixel) + qGreen(pixel) + qBlue(pixel), 6) << c.name;
      continue;
    }
    // Skips the red check for a negative red that is not the black marker, which is the nadir
    // case.
    if (c.red >= 0) {
      EXPECT_NEAR(qRed(pixel), c.red, 5) << c.name;
    }
    EXPECT_NEAR(qGreen(pixel), c.green, 5) << c.name;
  }
}

// pano.tga holds PNG data, so the refusal comes from the extension alone, not from the content.
// folder.jpg is a directory given as input. Only damaged data adds the second line "it is
// damaged".
TEST_F(RenderCommandTest, AFileTheViewerCannotShowGivesItsErrorText) {
  Write("broken.jpg", QByteArray("\xFF\xD8\xFF this is no JPEG"));
  Write("clip.mp4", QByteArray("no movie either"));
  ASSERT_TRUE(UvPicture(64, 32).save(Path("pano.tga"), "png"));  // the viewer never opens .tga
  ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("folder.jpg")));
  struct Case {
    const char* input;
    const char* output;
    const char* says;
  };
  const Case cases[] = {
      {"missing.jpg", "a.png", "Orbel can't open \"missing.jpg\"."},
      {"broken.jpg", "b.png", "Orbel can't open \"broken.jpg\".\nit is damaged\n"},
      {"clip.mp4", "c.png", "Orbel can't open \"clip.mp4\"."},
      {"pano.tga", "d.png", "Orbel can't open \"pano.tga\"."},
      {"folder.jpg", "e.png", "Orbel can't open \"folder.jpg\"."},
      {"pano.png", "f.gif", "Orbel can't save \"f.gif\"."},
      {"pano.png", "nowhere/g.png", "Orbel can't save \"g.png\"."},
  };
  for (const Case& c : cases) {
    const QString output = Path(QString::fromLatin1(c.output));
    const TRun run = RunOrbel({"--render", output, Path(QString::fromLatin1(c.input))});
    ExpectRefused(run, QString::fromUtf8(c.says), output, c.input);
  }
}

// Two ways to fail: an input that cannot be read, and an output path that is a directory. In both,
// what was at the output path must stay as it was.
TEST_F(RenderCommandTest, AFailedRenderLeavesTheExistingOutputAsItWas) {
  const QByteArray before("an earlier view");
  Write("view.png", before);
  ExpectRefused(RunOrbel({"--render", Path("view.png"), Path("missing.jpg")}),
                QStringLiteral("Orbel can't open \"missing.jpg\"."), Path("view.png"), "unreadable input", before);
  // A folder in the output's place cannot be written: it stays, and nothing is left beside it.
  ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("folder.png")));
  const TRun run = RunOrbel({"--render", Path("folder.png"), "--width", "32", "--height", "16", Path("pano.png")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.contains(QStringLiteral("Orbel can't save \"folder.png\"."))) << run.Err.toStdString();
  EXPECT_TRUE(QFileInfo(Path("folder.png")).isDir());
  // Three entries mean only pano.png, view.png and the folder remain, with no temporary file left
  // by the failed save.
  EXPECT_EQ(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);  // pano, view, folder
}

// The 16 KiB file size limit passed to RunOrbel makes the default 1280 x 640 view too big to write
// in each of the three formats.
TEST_F(RenderCommandTest, AWriteThatRunsOutOfSpaceFailsAndKeepsTheOldFile) {
  for (const char* name : {"full.jpg", "full.png", "full.bmp"}) {
    const QByteArray before = QByteArray("an earlier view: ") + name;
    Write(QString::fromLatin1(name), before);
    const TRun run = RunOrbel({"--render", Path(QString::fromLatin1(name)), Path("pano.png")},
                              QProcessEnvironment::systemEnvironment(), 16 * 1024);
    ExpectRefused(run, QStringLiteral("Orbel can't save \"%1\".").arg(QString::fromLatin1(name)),
                  Path(QString::fromLatin1(name)), name, before);
  }
  // Four files in all, counting hidden ones: pano.png and the three full.* files, so no temporary
  // file is left over.
  EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).size(), 4) << "no leftovers";
}

// NoDisplayEnvironment takes away the display that --render needs. The error must name the missing
// display connection and suggest xvfb-run.
TEST_F(RenderCommandTest, WithoutADisplayItSaysWhatIsMissing) {
  const QString output = Path("view.png");
  const TRun run = RunOrbel({"--render", output, Path("pano.png")}, NoDisplayEnvironment());
  ExpectRefused(run, QStringLiteral("display connection"), output, "no display");
  EXPECT_TRUE(run.Err.contains(QStringLiteral("xvfb-run")));
}

TEST_F(RenderCommandTest, AMovieRendersItsFirstFrame) {
  // A plain blue movie: its first frame fills the view with blue.
  const QString movie = Path("blue.mp4");
  // GStreamer writes ten 128 x 64 frames of solid blue, H.264 in MP4, as the movie to render.
  QProcess gst;
  gst.start("gst-launch-1.0", {"-q", "videotestsrc", "pattern=blue", "num-buffers=10", "!",
                               "video/x-raw,width=128,height=64,framerate=10/1,format=I420", "!", "x264enc", "!",
                               "mp4mux", "!", "filesink", "location=" + movie});
  // Waits up to 60 seconds for the encoder before the test gives up.
  ASSERT_TRUE(gst.waitForFinished(60'000));
  ASSERT_EQ(gst.exitCode(), 0);
  const TRun run = RunOrbel({"--render", Path("first.png"), "--width", "64", "--height", "32", movie});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QRgb pixel = Centre(QImage(Path("first.png")));
  // Loose limits absorb the colour change from YUV encoding while still telling blue from anything
  // else.
  EXPECT_GT(qBlue(pixel), 200);
  EXPECT_LT(qRed(pixel), 40);
}

// The containers cameras, phones and the web write, with each codec inside,
// play through the same player: made by ffmpeg, a plain blue first frame.
TEST_F(RenderCommandTest, MovieContainersAndCodecsRenderTheirFirstFrame) {
  // The test is skipped rather than failed where ffmpeg is not installed.
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const struct {
    const char* file;
    QStringList codec;
  } cases[] = {
      {"h264.mov", {"-c:v", "libx264"}},
      {"h265.mov", {"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1"}},
      {"h264.M4V", {"-c:v", "libx264"}},
      {"vp9.mkv", {"-c:v", "libvpx-vp9"}},
      {"h265.mkv", {"-c:v", "libx265", "-x265-params", "log-level=error"}},
      {"av1.webm", {"-c:v", "libaom-av1", "-cpu-used", "8"}},
  };
  for (const auto& c : cases) {
    const QString movie = Path(QString::fromLatin1(c.file));
    QProcess ffmpeg;
    // The lavfi colour source gives 0.5 s at 10 frames per second, so five blue 128 x 64 frames in
    // yuv420p. The codec arguments of each case go before the output name.
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=128x64:r=10:d=0.5",
                                       "-pix_fmt", "yuv420p"} +
                               c.codec + QStringList{movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(120'000)) << c.file;
    // ffmpeg's own error text is printed if an encoder is missing or fails.
    ASSERT_EQ(ffmpeg.exitCode(), 0) << c.file << ": " << ffmpeg.readAllStandardError().toStdString();
    const QString output = Path(QString::fromLatin1(c.file) + QStringLiteral(".png"));
    const TRun run = RunOrbel({"--render", output, "--width", "64", "--height", "32", movie});
    ASSERT_EQ(run.ExitCode, 0) << c.file << ": " << run.Err.toStdString();
    const QRgb pixel = Centre(QImage(output));
    EXPECT_GT(qBlue(pixel), 200) << c.file;
    EXPECT_LT(qRed(pixel), 40) << c.file;
  }
}

TEST_F(RenderCommandTest, AMovieOfOneStillFrameWithSoundRendersThatFrame) {
  // An empty path from StillWithSound means the movie could not be made, so the test stops there.
  const QString movie = TestMovies::StillWithSound();
  ASSERT_FALSE(movie.isEmpty());
  const TRun run = RunOrbel({"--render", Path("still.png"), "--width", "64", "--height", "32", movie});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QRgb pixel = Centre(QImage(Path("still.png")));
  EXPECT_GT(qBlue(pixel), 200);
  EXPECT_LT(qRed(pixel), 40);
}
