// Opens decode away from the GUI thread: superseding, the busy cursor, a live
// window meanwhile, closing during a decode, and the neighbours decoded ahead.
#include "uDecodeAhead.h"
#include "uFakeDialogs.h"
#include "uFrmMain.h"
#include "uOpenJob.h"
#include "uOpener.h"
#include "uTextureUploader.h"
#include "uViewport3D.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace {

// What the decode hook saw and does, shared with the workers (which may
// still run after a test has ended).
struct TDecodes {
  std::mutex lock;
  QMap<QString, int> count;      // by file name without folder
  QMap<QString, int> slowMs;     // decodes of these files take this much longer
  QMap<QString, QString> throws;  // these decodes fail with this message
  QMap<QString, int> done;       // decodes past their slow part

  int Of(const QString& name) {
    const std::lock_guard guard(lock);
    return count.value(name);
  }
  int Total() {
    const std::lock_guard guard(lock);
    int total = 0;
    for (const int n : count) total += n;
    return total;
  }
  void Reset() {
    const std::lock_guard guard(lock);
    count.clear();
  }
};

class OpenAsyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    SetDecodeHook([decodes = decodes](const QString& fileName) {
      const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
      int slow = 0;
      QString error;
      {
        const std::lock_guard guard(decodes->lock);
        ++decodes->count[name];
        slow = decodes->slowMs.value(name);
        error = decodes->throws.value(name);
      }
      if (slow > 0) QThread::msleep(static_cast<unsigned long>(slow));
      {
        const std::lock_guard guard(decodes->lock);
        ++decodes->done[name];
      }
      if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    });
    window->resize(640, 320);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override { SetDecodeHook({}); }

  QString Path(const QString& name) const { return folder.filePath(subfolder + name); }
  // A fresh folder for the next case of a table.
  void NextCase(int n) {
    subfolder = QStringLiteral("case%1/").arg(n);
    ASSERT_TRUE(QDir(folder.path()).mkpath(subfolder));
  }
  // Width tells which picture the sphere shows.
  QString Picture(const QString& name, int width, QRgb colour = qRgb(30, 120, 200)) {
    QImage image(width, width / 2, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(Path(name)));
    return Path(name);
  }
  void Write(const QString& name, const QByteArray& data) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }
  void Slow(const QString& name, int ms) {
    const std::lock_guard guard(decodes->lock);
    decodes->slowMs[name] = ms;
  }
  void Throw(const QString& name, const QString& message) {
    const std::lock_guard guard(decodes->lock);
    decodes->throws[name] = message;
  }
  QWidget* Child(const char* name) { return window->findChild<QWidget*>(name); }
  // The cursor the pointer shows over a part of the window.
  static Qt::CursorShape CursorOver(QWidget* widget) {
    if (const QCursor* all = QGuiApplication::overrideCursor()) return all->shape();
    return widget->cursor().shape();  // its own, else its parent's
  }
  void Open(const QString& name) {
    window->TextureOpen(Path(name), true);
    ASSERT_TRUE(window->WaitForOpen());
  }
  bool WaitForDecodeAhead() {
    return QTest::qWaitFor([&] { return !window->DecodeAhead().IsWorking(); }, 10000);
  }
  QStringList Held() {
    QStringList names;
    for (const QString& held : window->DecodeAhead().Held()) names << held.mid(held.lastIndexOf(u'/') + 1);
    names.sort();
    return names;
  }

  QTemporaryDir folder;
  QString subfolder;
  std::shared_ptr<TDecodes> decodes = std::make_shared<TDecodes>();
  TFakeDialogs dialogs;
  std::unique_ptr<TFrmMain> window = std::make_unique<TFrmMain>(QStringList());
};

}  // namespace

TEST_F(OpenAsyncTest, TenQuickNextClicksEndOnTheTenthFile) {
  const struct {
    const char* what;
    bool lastFails;
  } cases[] = {{"all pictures", false}, {"the tenth cannot be shown", true}};
  int n = 0;
  for (const auto& c : cases) {
    NextCase(++n);
    for (int i = 0; i <= 10; ++i) Picture(QStringLiteral("f%1.png").arg(i, 2, 10, QChar(u'0')), 20 + 2 * i);
    if (c.lastFails) Write("f10.png", "no picture at all");
    Open("f00.png");
    for (int i = 1; i <= 10; ++i) Slow(QStringLiteral("f%1.png").arg(i, 2, 10, QChar(u'0')), 100);
    decodes->Reset();
    for (int i = 0; i < 10; ++i) ClickButton(Child("TraBtnR"));
    ASSERT_TRUE(window->WaitForOpen()) << c.what;
    if (c.lastFails) {
      EXPECT_EQ(dialogs.Errors, QStringList{"Orbel can't open \"f10.png\".\nit is damaged"}) << c.what;
      EXPECT_EQ(window->windowTitle(), "Orbel") << c.what;
    } else {
      EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join(u'\n').toStdString();
      EXPECT_EQ(window->windowTitle(), "Orbel - f10.png");
      EXPECT_EQ(window->Texture().Width(), 40);
    }
    EXPECT_LE(decodes->Total(), 4) << c.what << ": opens superseded before they began never decode";
    QTest::qWait(300);  // the superseded decodes end; none of them shows
    EXPECT_EQ(window->windowTitle(), c.lastFails ? "Orbel" : "Orbel - f10.png") << c.what;
    dialogs.Errors.clear();
  }
}

// A run of quick steps, by the button and by the key, passes over files
// that cannot be shown: their errors fail at once, but a box comes only for
// a step no newer one follows within the grace.
TEST_F(OpenAsyncTest, AQuickRunOfStepsPassesOverFilesThatCannotBeShown) {
  const struct {
    const char* what;
    std::function<void()> step;
  } cases[] = {
      {"Next button", [this] { ClickButton(Child("TraBtnR")); }},
      {"N key", [this] { QTest::keyClick(Child("Viewport3D1"), Qt::Key_N); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    NextCase(++n);
    for (int i = 0; i <= 10; ++i) Picture(QStringLiteral("f%1.png").arg(i, 2, 10, QChar(u'0')), 20 + 2 * i);
    Write("f01.png", "no picture at all");
    Throw("f04.png", "the disk went away");
    QFile::remove(Path("f06.png"));
    Write("f06.mp4", "no movie either");
    Open("f00.png");
    Child("Viewport3D1")->setFocus();
    for (int i = 0; i < 10; ++i) {
      c.step();
      QTest::qWait(50);  // each failure is back long before the next step
    }
    ASSERT_TRUE(window->WaitForOpen()) << c.what;
    EXPECT_TRUE(dialogs.Errors.isEmpty()) << c.what << ": " << dialogs.Errors.join(u'\n').toStdString();
    EXPECT_EQ(window->windowTitle(), "Orbel - f10.png") << c.what;
    EXPECT_EQ(window->Texture().Width(), 40) << c.what;
    QTest::qWait(TOpener::kStepFailureGraceMs + 100);
    EXPECT_TRUE(dialogs.Errors.isEmpty()) << c.what << ": no late box either";

    // A single step to one of them still tells.
    ClickButton(Child("TraBtnL"));
    ASSERT_TRUE(window->WaitForOpen()) << c.what;
    ClickButton(Child("TraBtnL"));
    ASSERT_TRUE(window->WaitForOpen()) << c.what;
    EXPECT_EQ(window->windowTitle(), "Orbel - f08.png") << c.what;
    ClickButton(Child("TraBtnL"));
    ClickButton(Child("TraBtnL"));
    ASSERT_TRUE(window->WaitForOpen()) << c.what;
    EXPECT_EQ(dialogs.Errors, QStringList{"Orbel can't open \"f06.mp4\"."}) << c.what << ": the run ended on it";
    EXPECT_EQ(window->windowTitle(), "Orbel") << c.what;
    dialogs.Errors.clear();
    {
      const std::lock_guard guard(decodes->lock);
      decodes->throws.clear();
    }
  }
}

TEST_F(OpenAsyncTest, ANewerOpenSupersedesAnOlderSlowOne) {
  Picture("slow.png", 60);
  Picture("fast.png", 30);
  Slow("slow.png", 800);
  window->TextureOpen(Path("slow.png"), true);
  QTest::qWait(50);
  window->TextureOpen(Path("fast.png"), true);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - fast.png");
  QTest::qWait(1000);  // the slow one has ended by now
  EXPECT_EQ(window->windowTitle(), "Orbel - fast.png");
  EXPECT_EQ(window->Texture().Width(), 30);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

// The window draws, zooms and keeps its picture while a slow decode runs;
// the busy cursor comes after 150 ms, not before, shows over every part of
// the window (the buttons and bars have cursors of their own), and goes
// with the result.
TEST_F(OpenAsyncTest, WhileASlowDecodeRunsTheWindowAnswers) {
  Picture("second.png", 50);
  Open(QFileInfo(Picture("first.png", 40)).fileName());
  ASSERT_TRUE(Child("TraBtnR")->isVisible());
  Slow("second.png", 900);
  const char* parts[] = {"Viewport3D1", "TraBtnR", "TraBtnL", "RectangleB", "TraBtn1", "LbURL"};
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);

  QElapsedTimer clock;
  clock.start();
  window->TextureOpen(Path("second.png"), true);
  EXPECT_TRUE(window->IsOpening());
  QTest::qWait(30);
  if (clock.elapsed() < TOpener::kBusyCursorMs) {
    EXPECT_NE(CursorOver(Child("Viewport3D1")), Qt::BusyCursor) << "not before 150 ms";
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return CursorOver(Child("Viewport3D1")) == Qt::BusyCursor; }, 800));
  EXPECT_GE(clock.elapsed(), TOpener::kBusyCursorMs);
  for (const char* part : parts) EXPECT_EQ(CursorOver(Child(part)), Qt::BusyCursor) << part;

  const float size = window->Rig().Size();
  QWheelEvent wheel(QPointF(100, 100), Child("Viewport3D1")->mapToGlobal(QPointF(100, 100)), {}, {0, 120},
                    Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(Child("Viewport3D1"), &wheel);
  EXPECT_GT(window->Rig().Size(), size) << "the current picture zooms";
  EXPECT_EQ(window->Texture().Width(), 40) << "and stays on the sphere";
  EXPECT_EQ(window->windowTitle(), "Orbel - first.png");
  // A loaded machine folds missed timer turns into one, so one turn is all a busy loop is sure to give.
  EXPECT_GE(ticks, 1) << "the event loop runs";

  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->Texture().Width(), 50);
  for (const char* part : parts) EXPECT_NE(CursorOver(Child(part)), Qt::BusyCursor) << part;
  EXPECT_EQ(CursorOver(Child("TraBtnR")), Qt::PointingHandCursor) << "each part has its own again";
  EXPECT_EQ(window->Rig().Size(), 8) << "the view resets with the new picture";
}

TEST_F(OpenAsyncTest, AReaderThatThrowsEndsInTheErrorBoxAndLeavesThePictureShown) {
  Open(QFileInfo(Picture("first.png", 40)).fileName());
  Picture("bad.png", 50);
  Throw("bad.png", "the disk went away");
  window->TextureOpen(Path("bad.png"), true);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(dialogs.Errors, QStringList{"the disk went away"});
  EXPECT_EQ(window->windowTitle(), "Orbel - first.png") << "the steps after the decode do not run";
  EXPECT_EQ(window->Texture().Width(), 40);
  EXPECT_FALSE(window->IsOpening());
}

TEST_F(OpenAsyncTest, ClosingTheWindowDuringADecode) {
  Picture("a.png", 40);
  Picture("b.png", 50);
  Open("a.png");
  Slow("b.png", 400);
  ASSERT_TRUE(WaitForDecodeAhead());  // b decoded ahead
  Slow("c.png", 400);
  Picture("c.png", 60);
  window->TextureOpen(Path("c.png"), true);  // decoding as the window goes
  QTest::qWait(50);
  window.reset();
  QTest::qWait(600);  // its result comes back to nobody
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

// ---- decoding ahead ----

TEST_F(OpenAsyncTest, NextAndBackToNeighboursDecodedAheadDoNotDecodeAgain) {
  Picture("a.png", 40);
  Picture("b.png", 50);
  Picture("c.png", 60);
  Open("b.png");
  ASSERT_TRUE(WaitForDecodeAhead());
  EXPECT_EQ(Held(), (QStringList{"a.png", "c.png"}));
  EXPECT_EQ(decodes->Of("c.png"), 1);

  ClickButton(Child("TraBtnR"));
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - c.png");
  EXPECT_EQ(window->Texture().Width(), 60);
  EXPECT_EQ(decodes->Of("c.png"), 1) << "only uploaded";
  ClickButton(Child("TraBtnL"));
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->Texture().Width(), 50);
  EXPECT_EQ(decodes->Of("b.png"), 1) << "the picture left is kept as the new Back";
  ASSERT_TRUE(WaitForDecodeAhead());
  EXPECT_EQ(decodes->Total(), 3) << "each file decoded once";
  EXPECT_LE(window->DecodeAhead().Held().size(), 2);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

// The neighbours' textures are made ahead too (at most the two of them):
// a step only swaps them in, and the very first frame drawn after it shows
// the new picture with its mip chain, without an upload.
TEST_F(OpenAsyncTest, ANeighbourMadeAheadIsInTheFirstFrameAfterTheStep) {
  Picture("a.png", 64, qRgb(200, 0, 0));
  Picture("b.png", 64, qRgb(0, 200, 0));
  Picture("c.png", 64, qRgb(0, 0, 200));
  Picture("d.png", 64, qRgb(200, 200, 0));
  TViewport3D& viewport = *window->Viewport();
  const TTextureUploader& uploader = viewport.Uploader();
  Open("b.png");
  ASSERT_TRUE(WaitForDecodeAhead());
  ASSERT_TRUE(viewport.WaitForUpload());
  EXPECT_EQ(uploader.PreparedCount(), 2u) << "a and c";

  const struct {
    const char* button;
    const char* shown;
    QRgb colour;
  } steps[] = {{"TraBtnR", "c.png", qRgb(0, 0, 200)}, {"TraBtnR", "d.png", qRgb(200, 200, 0)},
               {"TraBtnL", "c.png", qRgb(0, 0, 200)}};
  for (const auto& step : steps) {
    const int uploads = TTextureUploader::WorkerUploads();
    ClickButton(Child(step.button));
    ASSERT_TRUE(window->WaitForOpen());
    ASSERT_EQ(window->windowTitle(), QStringLiteral("Orbel - ") + step.shown);
    // One paint, without waiting for the uploader.
    const QImage frame = viewport.grabFramebuffer();
    EXPECT_EQ(frame.pixel(frame.rect().center()) & 0xFFFFFF, step.colour & 0xFFFFFF) << step.shown;
    EXPECT_FALSE(viewport.Renderer().MipmapsPending()) << step.shown << ": its chain came with it";
    EXPECT_EQ(TTextureUploader::WorkerUploads(), uploads) << step.shown << ": nothing uploaded after the step";
    ASSERT_TRUE(WaitForDecodeAhead());
    ASSERT_TRUE(viewport.WaitForUpload());
    EXPECT_EQ(uploader.PreparedCount(), static_cast<size_t>(Held().size())) << step.shown;
  }

  // A folder of one file: nothing is held, and the sets made ahead are freed.
  NextCase(1);
  Picture("only.png", 64);
  Open("only.png");
  ASSERT_TRUE(WaitForDecodeAhead());
  ASSERT_TRUE(viewport.WaitForUpload());
  EXPECT_EQ(uploader.PreparedCount(), 0u);
}

TEST_F(OpenAsyncTest, ATaggedNeighbourDecodedAheadStartsWhereItsTagsSay) {
  if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) GTEST_SKIP() << "no exiftool";
  Picture("a.png", 40);
  const QString tagged = Picture("b.jpg", 50);
  ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"), {"-q", "-overwrite_original",
                                                           "-XMP-GPano:PoseHeadingDegrees=90",
                                                           "-XMP-GPano:InitialViewHeadingDegrees=180", tagged}),
            0);
  Open("a.png");
  ASSERT_TRUE(WaitForDecodeAhead());
  ASSERT_EQ(Held(), QStringList{"b.jpg"});

  ClickButton(Child("TraBtnR"));
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(decodes->Of("b.jpg"), 1) << "only uploaded";
  EXPECT_EQ(window->PanoMetadata().PoseHeading, 90);
  EXPECT_EQ(window->PanoMetadata().InitialHeading, 180);
  EXPECT_FLOAT_EQ(window->Rig().Yaw(), 90) << "the tags came with the picture decoded ahead";
  ClickButton(Child("TraBtnL"));
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->PanoMetadata(), TPanoMetadata{});
  EXPECT_FLOAT_EQ(window->Rig().Yaw(), 0);
}

TEST_F(OpenAsyncTest, ANeighbourChangedOnDiskIsDecodedAgain) {
  Picture("a.png", 40);
  Picture("b.png", 50);
  Open("a.png");
  ASSERT_TRUE(WaitForDecodeAhead());
  ASSERT_EQ(Held(), QStringList{"b.png"});
  Picture("b.png", 70);
  ClickButton(Child("TraBtnR"));
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->Texture().Width(), 70);
  EXPECT_EQ(decodes->Of("b.png"), 2);
}

// A neighbour that cannot be shown is not kept and says nothing until the
// user steps to it; then the usual error box.
TEST_F(OpenAsyncTest, ANeighbourThatCannotBeShownIsNotKept) {
  const struct {
    const char* what;
    QString name;
    std::function<void()> spoil;
  } cases[] = {
      {"deleted", "b.png", [this] { QFile::remove(Path("b.png")); }},
      {"not a picture", "b.png", [this] { Write("b.png", "plain text"); }},
      {"unreadable", "b.png", [this] { Throw("b.png", "read error"); }},
      {"a movie", "b.mp4", [] {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    NextCase(++n);
    {
      const std::lock_guard guard(decodes->lock);
      decodes->throws.clear();
    }
    Picture("a.png", 40);
    Picture("b.png", 50);
    if (c.name.endsWith(".mp4")) {
      QFile::remove(Path("b.png"));
      Write("b.mp4", "no movie either");
    }
    Open("a.png");
    c.spoil();  // after the folder list was made, before the idle time is up
    ASSERT_TRUE(WaitForDecodeAhead()) << c.what;
    EXPECT_TRUE(Held().isEmpty()) << c.what;
    EXPECT_TRUE(dialogs.Errors.isEmpty()) << c.what;
    ClickButton(Child("TraBtnR"));
    ASSERT_TRUE(window->WaitForOpen());
    ASSERT_EQ(dialogs.Errors.size(), 1) << c.what;
    const QString expected = QString(c.what) == QStringLiteral("unreadable")      ? QStringLiteral("read error")
                             : QString(c.what) == QStringLiteral("not a picture") ? QStringLiteral("Orbel can't open \"%1\".\nit is damaged").arg(c.name)
                                                                                 : QStringLiteral("Orbel can't open \"%1\".").arg(c.name);
    EXPECT_EQ(dialogs.Errors.first(), expected) << c.what;
    dialogs.Errors.clear();
  }
  EXPECT_EQ(decodes->Of("b.mp4"), 0) << "movies are not decoded ahead";
}

TEST_F(OpenAsyncTest, AFolderOfOneFileHasNothingToDecodeAhead) {
  Picture("only.png", 40);
  Open("only.png");
  ASSERT_TRUE(WaitForDecodeAhead());
  EXPECT_TRUE(Held().isEmpty());
  EXPECT_EQ(decodes->Total(), 1);
}

TEST_F(OpenAsyncTest, APictureOverTheBudgetIsNotDecodedAhead) {
  Picture("a.png", 40);
  Picture("b.png", 400);  // 400 x 200 x 4 bytes
  Picture("c.png", 60);
  window->DecodeAhead().SetBudget(100'000);
  Open("a.png");
  ASSERT_TRUE(WaitForDecodeAhead());
  EXPECT_EQ(Held(), QStringList{"c.png"});
  // Its decoder refuses it at its header, before its pixels (the limit test
  // of the helper's client shows that no size is told past the limit).
  EXPECT_LE(decodes->Of("b.png"), 1);
  ClickButton(Child("TraBtnR"));
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->Texture().Width(), 400) << "an open has no budget";
}

TEST_F(OpenAsyncTest, AnOpenDoesNotWaitForDecodingAhead) {
  Picture("a.png", 40);
  Picture("b.png", 50);
  Picture("z.png", 70);
  Slow("b.png", 2000);
  Open("a.png");
  ASSERT_TRUE(QTest::qWaitFor([&] { return decodes->Of("b.png") == 1; }, 2000));  // b decoding ahead
  window->TextureOpen(Path("z.png"), true);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->Texture().Width(), 70);
  const std::lock_guard guard(decodes->lock);
  EXPECT_EQ(decodes->done.value("b.png"), 0) << "z was shown while b still decoded ahead, not queued behind it";
}
