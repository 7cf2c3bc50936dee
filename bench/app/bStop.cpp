// Stopping decodes nobody waits for: how long after the user abandons an
// 8K JPEG's decode half-way its worker is free again, for each way of
// abandoning it, against the time the whole decode takes (what the user
// waited before the decodes could be stopped). Goal: within 100 ms.
//   - superseded: another open is asked for (a missing file, which needs no
//     decode of its own);
//   - a neighbour left behind: the step away from a file whose neighbour is
//     being decoded ahead;
//   - the window closed: what the program waits for before it ends.
// The window is the real one. Medians of five. Not a Google Benchmark: it
// measures real runs. Needs a display (xvfb-run or scripts/with-display).
#include "bPanorama.h"
#include "bSilentDialogs.h"
#include "uDecoderClient.h"
#include "uDialogs.h"
#include "uFrmMain.h"
#include "uOpenJob.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr double kGoalMs = 100;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Ms(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

std::unique_ptr<TFrmMain> NewWindow() {
  auto window = std::make_unique<TFrmMain>(QStringList());
  window->resize(1024, 512);
  window->show();
  QTest::qWaitForWindowExposed(window.get());
  return window;
}

void Report(const char* name, double stopMs, double decodeMs) {
  std::printf("%-26s free again %6.1f ms after it (%s), %.3fx of the whole decode (%.0f ms)\n", name, stopMs,
              stopMs <= kGoalMs ? "goal <= 100 ms: ok" : "goal <= 100 ms: over", stopMs / decodeMs, decodeMs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetDecoderProgram(QStringLiteral(ORBEL_DECODER_PROGRAM));  // the build tree's helper
  TSilentDialogs dialogs;
  TDialogs::Override silent(dialogs);
  QTemporaryDir folder;
  const QString small = folder.filePath("a.png"), large = folder.filePath("b.jpg"), other = folder.filePath("c.png");
  QImage tiny(64, 32, QImage::Format_RGB32);
  tiny.fill(Qt::gray);
  if (!tiny.save(small) || !tiny.save(other) || !NoisyPanorama().save(large, "jpeg", 90)) {
    std::printf("the fixtures could not be written\n");
    return 1;
  }

  // The whole decode, as the open pool runs it.
  std::vector<double> decodes;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer clock;
    clock.start();
    if (DecodeInHelper(large).Outcome != TDecoded::TOutcome::Picture) {
      std::printf("the 8K JPEG did not decode\n");
      return 1;
    }
    decodes.push_back(Ms(clock));
  }
  const double decodeMs = Median(decodes);
  const int halfway = int(decodeMs / 2);

  std::vector<double> superseded, left, closed;
  const QString missing = folder.filePath("missing.png");
  for (int run = 0; run < kRuns; ++run) {
    auto window = NewWindow();
    window->TextureOpen(large, true);
    QTest::qWait(halfway);
    QElapsedTimer clock;
    clock.start();
    window->TextureOpen(missing, true);
    OpenPool().waitForDone();
    superseded.push_back(Ms(clock));
    window->WaitForOpen();

    // At a, its Next neighbour b is decoded ahead once the window is idle.
    window->TextureOpen(small, true);
    window->WaitForOpen();
    QTest::qWait(TDecodeAhead::kIdleMs + halfway);
    clock.start();
    window->TextureOpen(other, false);
    AheadPool().waitForDone();
    left.push_back(Ms(clock));
    window->WaitForOpen();

    window->TextureOpen(large, true);
    QTest::qWait(halfway);
    clock.start();
    window.reset();
    OpenPool().waitForDone();
    AheadPool().waitForDone();
    closed.push_back(Ms(clock));
  }
  Report("superseded open", Median(superseded), decodeMs);
  Report("neighbour left behind", Median(left), decodeMs);
  Report("window closed", Median(closed), decodeMs);
  return 0;
}
