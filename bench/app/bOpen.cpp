// Open-to-screen: from TextureOpen of an 8192 x 4096 JPEG to the frame that
// shows it, against decoding that JPEG alone, in the same run; and the same
// for Next to a neighbour decoded ahead, which only uploads.
// Needs a display (xvfb-run or scripts/with-display).
#include "bPanorama.h"
#include "bSilentDialogs.h"
#include "uDecodeAhead.h"
#include "uDecoderClient.h"
#include "uDialogs.h"
#include "uFrmMain.h"
#include "uPictureFile.h"
#include "uViewport3D.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool MakeJpeg(const QString& path) { return NoisyPanorama().save(path, "jpeg", 90); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds from start() to the first frame swapped after the open is shown.
template <class Start>
double ToScreen(TFrmMain& window, Start start) {
  QEventLoop shown;
  const QMetaObject::Connection swapped = QObject::connect(window.Viewport(), &QOpenGLWidget::frameSwapped, &shown, [&] {
    if (!window.IsOpening()) shown.quit();
  });
  QElapsedTimer clock;
  clock.start();
  start();
  shown.exec();
  QObject::disconnect(swapped);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

bool Settle(TFrmMain& window) {
  // The mip chain is built once a picture rests; decoding ahead ends.
  QTest::qWait(300);
  return QTest::qWaitFor([&] { return !window.DecodeAhead().IsWorking(); }, 30000);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetDecoderProgram(QStringLiteral(ORBEL_DECODER_PROGRAM));  // the build tree's helper
  TSilentDialogs dialogs;
  TDialogs::Override silent(dialogs);
  QTemporaryDir folder;
  const QString jpeg = folder.filePath("pano.jpg");
  if (!MakeJpeg(jpeg)) return 1;

  TFrmMain window{QStringList()};
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  QTest::qWait(500);

  std::vector<double> decode, open, next;
  for (int run = 0; run < 9; ++run) {
    QElapsedTimer clock;
    clock.start();
    TBitmap picture;
    if (!LoadPictureFile(jpeg, picture)) return 1;
    decode.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);

    window.TextureOpen(folder.filePath("none.jpg"), true);  // back to the start-up panorama
    if (!window.WaitForOpen()) return 1;
    QTest::qWait(300);
    open.push_back(ToScreen(window, [&] { window.TextureOpen(jpeg, true); }));
  }

  // Two panoramas in their own folder: each step lands on the one decoded
  // ahead (or kept from the step before).
  QTemporaryDir pair;
  if (!MakeJpeg(pair.filePath("a.jpg")) || !QFile::copy(pair.filePath("a.jpg"), pair.filePath("b.jpg"))) return 1;
  window.TextureOpen(pair.filePath("a.jpg"), true);
  if (!window.WaitForOpen() || !Settle(window)) return 1;
  for (int run = 0; run < 9; ++run) {
    if (window.DecodeAhead().Held().size() != 1) return 1;
    next.push_back(ToScreen(window, [&] { window.OpenNext(); }));
    if (!Settle(window)) return 1;
  }

  const double d = Median(decode), o = Median(open), n = Median(next);
  std::printf("open-to-screen %.0f ms, decode alone %.0f ms: %.2fx (goal <= 1.3x)\n", o, d, o / d);
  std::printf("Next to a neighbour decoded ahead, click to screen %.0f ms: %.3fx of decoding alone (goal <= 0.15x)\n",
              n, n / d);
  return 0;
}
