// The window with a decoding helper that fails (the helper's test build,
// which misbehaves on request): the error box with the reason, silence for
// a neighbour decoded ahead, a viewer that goes on, and decodes nobody waits
// for any more ending at once, however long their helper would run.
#include "uDecodeAhead.h"
#include "uDecoderClient.h"
#include "uFakeDialogs.h"
#include "uFrmMain.h"
#include "uOpenJob.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class DecoderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    StopSpareDecoder();
    SetDecoderProgram(QStringLiteral(ORBEL_TEST_DECODER));
    window->resize(640, 320);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    StopSpareDecoder();
    SetDecoderProgram(QStringLiteral(ORBEL_DECODER_PROGRAM));
  }
  QString Path(const QString& name) const { return folder.filePath(name); }
  void Picture(const QString& name, int width) {
    QImage image(width, width / 2, QImage::Format_RGB32);
    image.fill(qRgb(30, 120, 200));
    ASSERT_TRUE(image.save(Path(name)));
  }
  void Misbehaving(const QString& name, const char* word) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("orbel-decoder-test:") + word);
  }
  void Open(const QString& name) {
    window->TextureOpen(Path(name), true);
    ASSERT_TRUE(window->WaitForOpen(30000));
  }

  QTemporaryDir folder;
  TFakeDialogs dialogs;
  std::unique_ptr<TFrmMain> window = std::make_unique<TFrmMain>(QStringList());
};

}  // namespace

TEST_F(DecoderWindowTest, AStoppedDecoderIsAnErrorBoxWithItsReasonAndTheViewerGoesOn) {
  Picture("a.png", 40);
  Misbehaving("b.png", "null");
  Picture("c.png", 60);
  Open("a.png");
  ASSERT_EQ(window->windowTitle(), "Orbel - a.png");
  // Both neighbours are decoded ahead: the crashing one silently, and not kept.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->DecodeAhead().IsWorking(); }, 30000));
  EXPECT_EQ(window->DecodeAhead().Held(), QStringList{Path("c.png")});
  EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join(u'\n').toStdString();

  window->TextureOpen(Path("b.png"), false);
  ASSERT_TRUE(window->WaitForOpen(30000));
  EXPECT_EQ(dialogs.Errors,
            QStringList{"Orbel can't open \"b.png\".\nits decoder stopped: segmentation fault"});
  EXPECT_EQ(window->windowTitle(), "Orbel");

  // Each way of failing, then a picture that shows.
  const struct {
    const char* Word;
    const char* Reason;
  } cases[] = {{"open", "its decoder stopped: it made a system call its confinement forbids"},
               {"allocate", "its decoder ran out of memory"}};
  for (const auto& c : cases) {
    dialogs.Errors.clear();
    Misbehaving(QStringLiteral("b.png"), c.Word);
    window->TextureOpen(Path("b.png"), false);
    ASSERT_TRUE(window->WaitForOpen(30000));
    ASSERT_EQ(dialogs.Errors.size(), 1) << c.Word;
    EXPECT_TRUE(dialogs.Errors[0].startsWith(QStringLiteral("Orbel can't open \"b.png\".\n") + QLatin1String(c.Reason)))
        << dialogs.Errors[0].toStdString();
  }
  Open("c.png");
  EXPECT_EQ(window->windowTitle(), "Orbel - c.png");
  EXPECT_EQ(window->Texture().Width(), 60);
}

// The helper of the "loop" file never answers: only its time bound (30 s
// here) or the viewer ends it. Each way of abandoning its decode ends it at
// once, well within that bound.
TEST_F(DecoderWindowTest, AbandonedDecodesEndAtOnce) {
  constexpr int kWellWithinTheBound = 10000;
  Picture("a.png", 40);
  Misbehaving("b.png", "loop");
  Picture("c.png", 60);
  Picture("d.png", 80);
  Picture("e.png", 100);

  // Superseded: the open that comes next shows, and the looping one ends.
  window->TextureOpen(Path("b.png"), true);
  QTest::qWait(300);
  Open("c.png");
  EXPECT_EQ(window->windowTitle(), "Orbel - c.png");
  EXPECT_TRUE(QTest::qWaitFor([] { return OpenPool().activeThreadCount() == 0; }, kWellWithinTheBound));
  EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join(u'\n').toStdString();

  // A neighbour left behind: at a, b is decoded ahead first and hangs the
  // one decode-ahead thread; at d its decode ends, so the new neighbours
  // (c and e) are decoded ahead at once.
  Open("a.png");
  QTest::qWait(TDecodeAhead::kIdleMs + 300);
  ASSERT_TRUE(window->DecodeAhead().IsWorking());
  Open("d.png");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->DecodeAhead().Held().size() == 2 && !window->DecodeAhead().IsWorking(); },
      kWellWithinTheBound))
      << window->DecodeAhead().Held().join(u' ').toStdString();
  const QStringList held = window->DecodeAhead().Held();
  EXPECT_EQ(QSet<QString>(held.begin(), held.end()), (QSet<QString>{Path("c.png"), Path("e.png")}));

  // The window closes while a decode runs: nothing is left to wait for, so
  // the program can end at once (its pools are waited for at its end).
  window->TextureOpen(Path("b.png"), true);
  QTest::qWait(300);
  window.reset();
  QElapsedTimer closing;
  closing.start();
  EXPECT_TRUE(OpenPool().waitForDone(kWellWithinTheBound));
  EXPECT_TRUE(AheadPool().waitForDone(kWellWithinTheBound));
  EXPECT_LT(closing.elapsed(), kWellWithinTheBound);
}
