// Open-to-screen: from TextureOpen of an 8192 x 4096 JPEG to the frame that
// shows it, against decoding that JPEG alone, in the same run.
// Needs a display (xvfb-run or scripts/with-display).
#include "bPanorama.h"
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

// The fall-back between runs shows its error box to nobody.
class TSilentDialogs : public TDialogs {
 public:
  void ShowError(QWidget*, const QString&) override {}
  std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QString&, const QStringList&) override {
    return std::nullopt;
  }
  std::optional<QString> GetSaveFileName(QWidget*, const QString&, const QString&, const QStringList&,
                                         const QString&) override {
    return std::nullopt;
  }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TSilentDialogs dialogs;
  TDialogs::Override silent(dialogs);
  QTemporaryDir folder;
  const QString jpeg = folder.filePath("pano.jpg");
  if (!MakeJpeg(jpeg)) return 1;

  TFrmMain window{QStringList()};
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  QTest::qWait(500);

  std::vector<double> decode, open;
  for (int run = 0; run < 9; ++run) {
    QElapsedTimer clock;
    clock.start();
    TBitmap picture;
    if (!LoadPictureFile(jpeg, picture)) return 1;
    decode.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);

    window.TextureOpen(folder.filePath("none.jpg"), true);  // back to the start-up panorama
    QTest::qWait(300);
    QEventLoop shown;
    QObject::connect(window.Viewport(), &QOpenGLWidget::frameSwapped, &shown, &QEventLoop::quit);
    clock.restart();
    window.TextureOpen(jpeg, true);
    shown.exec();
    open.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  const double d = Median(decode), o = Median(open);
  std::printf("open-to-screen %.0f ms, decode alone %.0f ms: %.2fx (goal <= 1.3x)\n", o, d, o / d);
  return 0;
}
