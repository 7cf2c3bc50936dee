// Real-time playback in the window: frames that reach the sphere during 10 s
// of a 3840 x 1920, 30 frames/s movie, against the 300 frames the movie has
// in that time; then the CPU the window uses while the movie is paused.
// Not a Google Benchmark: it measures one real run. Needs a display (xvfb-run).
#include "uDecoderClient.h"
#include "uDialogs.h"
#include "uFrmMain.h"
#include "uMFPlayer.h"
#include "uMFPlayerHelpers.h"
#include "uTraMediaFMX.h"
#include "uViewport3D.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool MakeMovie(const QString& path) {
  QProcess gst;
  gst.start("gst-launch-1.0",
            {"-q", "videotestsrc", "pattern=ball", "num-buffers=330", "!",
             "video/x-raw,width=3840,height=1920,framerate=30/1,format=I420", "!", "x264enc",
             "speed-preset=ultrafast", "key-int-max=30", "!", "mp4mux", "!", "filesink", "location=" + path});
  return gst.waitForFinished(600'000) && gst.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetDecoderProgram(QStringLiteral(ORBEL_DECODER_PROGRAM));  // the build tree's helper
  QTemporaryDir folder;
  const QString movie = folder.filePath("4k.mp4");
  std::printf("making the movie...\n");
  if (!MakeMovie(movie)) {
    std::printf("gst-launch-1.0 could not make the movie\n");
    return 1;
  }

  TFrmMain window{QStringList()};
  window.resize(640, 320);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  window.TextureOpen(movie, true);
  TMFPlayer* player = window.MediaPlayer();
  QElapsedTimer clock;
  clock.start();
  while (player->State() != TMediaState::Paused && clock.elapsed() < 20'000) QTest::qWait(10);
  QTest::qWait(500);

  const TSphereRenderer& renderer = window.Viewport()->Renderer();
  auto* playButton = window.findChild<TTraMediaStartFMX*>("TraMediaStart1");
  const int uploadsBefore = renderer.UploadCount();
  const double startSeconds = static_cast<double>(std::max<int64_t>(0, player->CurrentTime())) / 1e7;
  MovieTogglePlay(player, &playButton->Bitmap());
  clock.restart();
  while (clock.elapsed() < 10'000) QTest::qWait(1);
  const int shown = renderer.UploadCount() - uploadsBefore;
  const double movieSeconds = static_cast<double>(player->CurrentTime()) / 1e7;
  MovieTogglePlay(player, &playButton->Bitmap());
  const double passed = (movieSeconds - startSeconds) * 30;
  std::printf("frames shown in 10 s of playback: %d of 300: %.2fx; of the %.0f frames the movie went through: %.2fx\n",
              shown, shown / 300.0, passed, shown / passed);

  QTest::qWait(1000);  // the pause settles and its one frame is shown
  const double cpuBefore = CpuSeconds();
  clock.restart();
  while (clock.elapsed() < 5'000) QTest::qWait(20);
  const double cpu = (CpuSeconds() - cpuBefore) / (static_cast<double>(clock.elapsed()) / 1000);
  std::printf("CPU while paused: %.1f %% of one core\n", cpu * 100);
  return 0;
}
