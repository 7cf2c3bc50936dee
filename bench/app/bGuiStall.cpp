// GUI stall: the longest gap between two turns of the window's event loop
// while it opens an 8K JPEG, an 8K HDR, a 4K and an 8K movie, and while it
// plays the movies. A 10 ms timer records how late each of its ticks comes;
// the goal is no gap over 100 ms. The window is the real one with its GL view.
// The fixtures are made once (Qt, ImageMagick, ffmpeg) and kept in the build
// folder. Not a Google Benchmark: it measures one real run. Needs a display
// (xvfb-run or scripts/with-display).
#include "bPanorama.h"
#include "bSilentDialogs.h"
#include "uDecoderClient.h"
#include "uDialogs.h"
#include "uFrmMain.h"
#include "uMFPlayer.h"
#include "uMFPlayerHelpers.h"
#include "uTraMediaFMX.h"
#include "uViewport3D.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kTickMs = 10;
constexpr int kGoalMs = 100;

// Ticks every 10 ms and keeps the longest time between two ticks.
class TStallMeter {
 public:
  TStallMeter() {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(kTickMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 now = FClock.nsecsElapsed();
      FWorst = std::max(FWorst, now - FLast);
      FLast = now;
    });
  }
  void Start() {
    FClock.start();
    FLast = 0;
    FWorst = 0;
    FTimer.start();
  }
  // The longest gap in ms since Start.
  double Stop() {
    FTimer.stop();
    FWorst = std::max(FWorst, FClock.nsecsElapsed() - FLast);
    return static_cast<double>(FWorst) / 1e6;
  }

 private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0;
  qint64 FWorst = 0;
};

bool Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(900'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A movie of testsrc2 with sound, 8-bit 4:2:0 H.264 like real ones.
bool MakeMovie(const QString& path, const QString& size, int seconds) {
  return Run("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30", "-f",
                        "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds), "-pix_fmt", "yuv420p",
                        "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest", path});
}

struct TFixtures {
  QString jpeg, hdr, movie4k, movie8k;
};

// Made once into the build folder; a file is made under a scratch name and
// renamed, so an interrupted run leaves nothing half made.
bool MakeFixtures(TFixtures& f) {
  const QString dir = QCoreApplication::applicationDirPath() + "/stall-fixtures/";
  QDir().mkpath(dir);
  f = {dir + "pano8k.jpg", dir + "pano8k.hdr", dir + "pano4k.mp4", dir + "pano8k.mp4"};
  auto make = [](const QString& target, const std::function<bool(const QString&)>& maker) {
    if (QFile::exists(target)) return true;
    const QString part = target + ".part." + QFileInfo(target).suffix();
    std::printf("making %s...\n", qPrintable(QFileInfo(target).fileName()));
    std::fflush(stdout);
    return maker(part) && QFile::rename(part, target);
  };
  return make(f.jpeg, [](const QString& p) { return NoisyPanorama().save(p, "jpeg", 90); }) &&
         make(f.hdr, [&f](const QString& p) { return Run("convert", {f.jpeg, "HDR:" + p}); }) &&
         make(f.movie4k, [](const QString& p) { return MakeMovie(p, "3840x1920", 8); }) &&
         make(f.movie8k, [](const QString& p) { return MakeMovie(p, "7680x3840", 6); });
}

// Runs the event loop until done holds (or timeoutMs), then settleMs more.
bool WaitFor(const std::function<bool()>& done, int timeoutMs, int settleMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) QTest::qWait(2);
  const bool ok = done();
  QTest::qWait(settleMs);
  return ok;
}

void Report(const char* name, double worstMs, const QString& more = {}) {
  std::printf("%-22s longest gap %6.0f ms  %s%s\n", name, worstMs, worstMs <= kGoalMs ? "(ok)  " : "(over)",
              qPrintable(more));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetDecoderProgram(QStringLiteral(ORBEL_DECODER_PROGRAM));  // the build tree's helper
  TSilentDialogs dialogs;
  TDialogs::Override silent(dialogs);
  TFixtures files;
  if (!MakeFixtures(files)) {
    std::printf("the fixtures could not be made (ffmpeg, ImageMagick's convert)\n");
    return 1;
  }

  TFrmMain window{QStringList()};
  window.resize(1024, 512);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  QTest::qWait(500);
  const TSphereRenderer& renderer = window.Viewport()->Renderer();
  TMFPlayer* player = window.MediaPlayer();
  auto* playButton = window.findChild<TTraMediaStartFMX*>("TraMediaStart1");
  TStallMeter meter;

  // Opens the file from the event loop, as a click does, and waits until it
  // is on screen with its mip chain built.
  auto open = [&](const char* name, const QString& file, bool movie) {
    const int uploads = renderer.UploadCount();
    QElapsedTimer clock;
    qint64 shownAt = -1;
    meter.Start();
    clock.start();
    QTimer::singleShot(0, &window, [&window, file] { window.TextureOpen(file, true); });
    const bool shown = WaitFor(
        [&] {
          const bool on = renderer.UploadCount() > uploads && !renderer.MipmapsPending() &&
                          (!movie || player->State() == TMediaState::Paused);
          if (on && shownAt < 0) shownAt = clock.elapsed();
          return on;
        },
        60'000, 1000);
    Report(name, meter.Stop(), shown ? QString("shown after %1 ms").arg(shownAt) : QString("not shown"));
  };

  auto play = [&](const char* name, int ms) {
    const int uploads = renderer.UploadCount();
    const int64_t from = std::max<int64_t>(0, player->CurrentTime());
    meter.Start();
    QTimer::singleShot(0, &window, [&] { MovieTogglePlay(player, &playButton->Bitmap()); });
    QTest::qWait(ms);
    const double worst = meter.Stop();
    const int shown = renderer.UploadCount() - uploads;
    const double passed = static_cast<double>(player->CurrentTime() - from) / 1e7 * 30;
    MovieTogglePlay(player, &playButton->Bitmap());
    Report(name, worst, QString("frames shown %1 of %2 played (%3 s)").arg(shown).arg(passed, 0, 'f', 0).arg(ms / 1000));
    QTest::qWait(1000);
  };

  open("open 8K JPEG", files.jpeg, false);
  open("open 8K HDR", files.hdr, false);
  open("open 4K MP4", files.movie4k, true);
  play("play 4K MP4", 5000);
  open("open 8K MP4", files.movie8k, true);
  play("play 8K MP4", 4000);
  return 0;
}
