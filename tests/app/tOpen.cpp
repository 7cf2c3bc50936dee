// Opening files into the window, Back/Next, drops and snapshots.
#include "uCommandLine.h"
#include "uFakeDialogs.h"
#include "uFrmMain.h"
#include "uSnapshot.h"
#include "uViewport3D.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace {

// Each test gets a fresh temporary folder, fake dialogs and a window started with no files.
// Members are destroyed in reverse order, so the window goes before the dialogs and the folder.
class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs without its folder.
    ASSERT_TRUE(folder.isValid());
    // Pictures of distinct sizes, so the texture tells which one is shown.
    Picture("img10.png", 40, 20);
    // The widths 40, 30, 20 and 50 tell the pictures apart, which is how the tests check which
    // file is on the sphere.
    Picture("IMG3.bmp", 30, 15);
    Picture("img2.jpg", 20, 10);
    // Picture creates the sub folder first, so this one sits a level down from the rest.
    Picture("sub/pano.png", 50, 25);
    // Two files that cannot be shown: text with a name that is not a picture kind, and text with a
    // .jpg name, which fails while being decoded.
    Write("notes.txt", "not a picture");
    Write("broken.jpg", "not a jpeg either");
    Picture("skip.tga", 10, 5);
    // The snapshot test expects a saved size of 640 by 320 times the device pixel ratio, so this
    // size is relied on.
    window->resize(640, 320);
    window->show();
    // Clicks, grabs and snapshots need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QString Path(const QString& name) const { return folder.filePath(name); }
  void Picture(const QString& name, int width, int height) {
    // mkpath creates every missing parent folder and does nothing if they already exist.
    QDir().mkpath(QFileInfo(Path(name)).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    // A null format lets QImage::save choose the encoding from the suffix, so .png, .bmp and .jpg
    // get their real formats.
    const char* format = name.endsWith(".tga") ? "png" : nullptr;  // a PNG wearing a .tga name
    // A fatal assertion here only returns from Picture; the test that called it goes on.
    ASSERT_TRUE(image.save(Path(name), format));
  }
  void Write(const QString& name, const QByteArray& data) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile closes when it leaves scope, so the bytes are on disk before any open.
    file.write(data);
  }
  QWidget* Child(const char* name) { return window->findChild<QWidget*>(name); }
  void Click(const char* button) { ClickButton(Child(button)); }
  bool SideButtonsShown() { return Child("LayoutL")->isVisible() && Child("LayoutR")->isVisible(); }
  // Sets yaw 33 and size 64 so a later check of yaw 0 and size 8 proves that an open reset the
  // view.
  void TurnTheView() {
    window->Rig().DummyY.RotationAngle.Y = 33;
    window->Rig().Mesh1.Width = window->Rig().Mesh1.Height = window->Rig().Mesh1.Depth = 64;
  }
  // The box's first line is the same whatever failed; a picture that was
  // tried adds the reason on a second line.
  void ExpectStartupAfterError(const QString& name, const QString& reason = {}) {
    // Exactly one box per failed open; a second one would mean the failure was reported twice.
    ASSERT_EQ(dialogs.Errors.size(), 1);
    const QString expected = QStringLiteral("Orbel can't open \"%1\".").arg(name);
    // For broken.jpg with "it is damaged" the box reads "Orbel can't open \"broken.jpg\"." then a
    // newline and the reason.
    EXPECT_EQ(dialogs.Errors.first(), reason.isEmpty() ? expected : expected + u'\n' + reason);
    EXPECT_EQ(window->windowTitle(), "Orbel");
    // After the failure the view must show the startup panorama at width 4096, not the last
    // picture.
    EXPECT_EQ(window->Texture().Width(), 4096);
    EXPECT_EQ(window->ExtType(), TExtType::Picture);
    EXPECT_EQ(window->Rig().Size(), 8);
    // Cleared so that each case of a loop starts from an empty list.
    dialogs.Errors.clear();
  }

  QTemporaryDir folder;
  TFakeDialogs dialogs;
  std::unique_ptr<TFrmMain> window = std::make_unique<TFrmMain>(QStringList());
};

}  // namespace

TEST_F(OpenTest, PictureShowsWithCaptionResetViewAndSideButtons) {
  // The view is turned first, so the yaw and size checks below show the reset.
  TurnTheView();
  window->TextureOpen(Path("img2.jpg"), true);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_TRUE(dialogs.Errors.isEmpty());
  EXPECT_EQ(window->windowTitle(), "Orbel - img2.jpg");
  EXPECT_EQ(window->Texture().Width(), 20);
  EXPECT_EQ(window->Rig().Size(), 8);
  EXPECT_EQ(window->Rig().Yaw(), 0);
  EXPECT_TRUE(SideButtonsShown());
  EXPECT_FALSE(Child("LayoutBCR")->isVisible());
}

TEST_F(OpenTest, BackAndNextStepInNaturalOrderAndWrap) {
  window->TextureOpen(Path("img2.jpg"), true);
  ASSERT_TRUE(window->WaitForOpen());
  // img2 < IMG3 < img10 < sub/pano; broken.jpg sorts first and cannot be shown.
  QStringList captions;
  // Four Next steps from img2: three reach the other pictures, and the fourth wraps to broken.jpg
  // and fails.
  for (int i = 0; i < 4; ++i) {
    Click("TraBtnR");
    ASSERT_TRUE(window->WaitForOpen());
    captions << window->windowTitle();
  }
  EXPECT_EQ(captions, (QStringList{"Orbel - IMG3.bmp", "Orbel - img10.png", "Orbel - pano.png", "Orbel"}));
  // The failed step leaves the caption at "Orbel", as the last entry of captions shows.
  ExpectStartupAfterError("broken.jpg", "it is damaged");
  EXPECT_TRUE(SideButtonsShown()) << "a failed step keeps the side buttons";
  Click("TraBtnL");
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - pano.png") << "Back from the first entry wraps to the last";
}

TEST_F(OpenTest, NextStillWorksWithTheOverlaysHidden) {
  window->TextureOpen(Path("img2.jpg"), true);
  ASSERT_TRUE(window->WaitForOpen());
  // A click on RectangleB hides the overlays; the button is still clicked through ClickButton
  // afterwards.
  QTest::mouseClick(Child("RectangleB"), Qt::LeftButton, {}, QPoint(10, 10));
  Click("TraBtnR");
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - IMG3.bmp");
}

TEST_F(OpenTest, WhatCannotBeShownEndsInTheErrorBoxAndTheStartupPanorama) {
  window->TextureOpen(Path("img2.jpg"), true);
  ASSERT_TRUE(window->WaitForOpen());
  const struct {
    QString path, shownName, reason;
  } cases[] = {
      {Path("missing.jpg"), "missing.jpg", {}},
      {Path("notes.txt"), "notes.txt", {}},
      {Path("skip.tga"), "skip.tga", {}},  // decodable, but not a viewable kind
      {Path("broken.jpg"), "broken.jpg", "it is damaged"},
      {Path("sub"), "sub", {}},  // a folder is no file
      {QString(), QString(), {}},
  };
  // Each case turns the view again, so every failure has to reset it on its own.
  for (const auto& c : cases) {
    TurnTheView();
    window->TextureOpen(c.path, true);
    ASSERT_TRUE(window->WaitForOpen());
    // With an empty path the expected name is empty too, so the box reads "Orbel can't open \"\"."
    ExpectStartupAfterError(c.shownName, c.reason);
    EXPECT_TRUE(SideButtonsShown()) << "the folder list stays as it was";
  }
}

TEST_F(OpenTest, DialogDropAndCommandLine) {
  // Cancelling changes nothing, not even the view.
  TurnTheView();
  // No answer is queued, so the fake dialog stands for a cancel.
  Click("TraBtn1");
  ASSERT_TRUE(window->WaitForOpen());
  // Size still 64: the cancelled open did not reset the view.
  EXPECT_EQ(window->Rig().Size(), 64);
  ASSERT_EQ(dialogs.OpenFilters.size(), 14);  // the seven, then the formats read since
  EXPECT_EQ(dialogs.OpenFilters.first().toStdString(),
            "All Files (*.jpg *.jpeg *.png *.bmp *.psd *.hdr *.mp4 *.tif *.tiff *.exr *.psb *.mov *.m4v *.mkv *.webm)");
  // Entries 6 and 7 sit on either side of the boundary between the first seven filters and the
  // ones added later.
  EXPECT_EQ(dialogs.OpenFilters[6], "MP4 File (*.mp4)");
  EXPECT_EQ(dialogs.OpenFilters[7], "TIFF File (*.tif *.tiff)");

  // The queued answer is used by the next open dialog.
  dialogs.OpenAnswers.push_back(Path("IMG3.bmp"));
  Click("TraBtn1");
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - IMG3.bmp");
  // The queue is empty again, so this open cancels, but its proposal still shows the previous
  // choice.
  Click("TraBtn1");
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(dialogs.OpenProposals.last(), Path("IMG3.bmp")) << "the dialog keeps the last choice";

  // Drops: two files do nothing; one is opened.
  auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // Qt delivers a drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Child("Viewport3D1"), &enter);
    // If the entry is not accepted, the drop below would not be delivered to this widget.
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Child("Viewport3D1"), &event);
  };
  // Two URLs are ignored: the caption stays at IMG3.bmp.
  drop({QUrl::fromLocalFile(Path("img2.jpg")), QUrl::fromLocalFile(Path("img10.png"))});
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - IMG3.bmp");
  drop({QUrl::fromLocalFile(Path("img10.png"))});
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - img10.png");

  // A relative name from a terminal works with the folder list.
  const QString previous = QDir::currentPath();
  // "pano.png" only resolves because the working directory is sub.
  QDir::setCurrent(Path("sub"));
  TFrmMain started(QStringList{"pano.png"});
  ASSERT_TRUE(started.WaitForOpen());
  // Restored before the checks, so the later tests see the original directory.
  QDir::setCurrent(previous);
  EXPECT_EQ(started.windowTitle(), "Orbel - pano.png");
  EXPECT_TRUE(started.FileList().CanStepFileList() == false) << "sub holds one viewable file";
  EXPECT_EQ(started.FileList().Files().size(), 1u);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

// Old archives and other systems' disks give names that are not UTF-8: the
// bytes travel from the folder walk, the command line and a drop to the reader.
TEST_F(OpenTest, ANameThatIsNotUtf8OpensFromTheFolderListTheCommandLineAndADrop) {
  // 0xFF is never valid in UTF-8, so no QString can name this file exactly.
  std::string bad = folder.path().toStdString() + "/img5\xFF.png";
  QImage picture(60, 30, QImage::Format_RGB32);
  picture.fill(qRgb(128, 128, 0));
  QBuffer encoded;
  ASSERT_TRUE(encoded.open(QIODevice::WriteOnly) && picture.save(&encoded, "png"));
  // Written through std::ofstream with the raw bytes of the name, which a QString path could not
  // carry.
  std::ofstream(bad, std::ios::binary).write(encoded.data().constData(), encoded.data().size());
  // The bad byte shows as U+FFFD in the caption.
  const QString caption = QStringLiteral(u"Orbel - img5\uFFFD.png");

  // img2 < IMG3 < img5\xFF < img10
  window->TextureOpen(Path("img2.jpg"), true);
  ASSERT_TRUE(window->WaitForOpen());
  Click("TraBtnR");
  ASSERT_TRUE(window->WaitForOpen());
  // Two steps of Next from img2, past IMG3, reach img5\xFF.
  Click("TraBtnR");
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join(u'\n').toStdString();
  EXPECT_EQ(window->windowTitle(), caption);
  // Width 60 proves that the file's own pixels were read, not only that its name was found.
  EXPECT_EQ(window->Texture().Width(), 60);
  Click("TraBtnR");
  ASSERT_TRUE(window->WaitForOpen());
  // Next then Back returns to the file, so the list holds its bytes in both directions.
  Click("TraBtnL");
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->Texture().Width(), 60) << "Back lands on it too";

  char program[] = "orbel";
  // The arguments are built as a writable argv, just as main would receive them.
  char* argv[] = {program, bad.data()};
  TFrmMain started(ParseCommandLine(ArgumentsOf(2, argv)).Files);
  ASSERT_TRUE(started.WaitForOpen());
  EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join(u'\n').toStdString();
  EXPECT_EQ(started.windowTitle(), caption);
  EXPECT_EQ(started.Texture().Width(), 60);
  const TFileList& list = started.FileList();
  ASSERT_GE(list.FileIndex(), 0) << "the folder list finds it by its bytes";
  EXPECT_EQ(list.Files()[static_cast<size_t>(list.FileIndex())], bad);

  window->TextureOpen(Path("img2.jpg"), true);
  ASSERT_TRUE(window->WaitForOpen());
  QMimeData data;
  // Every byte except '/' is percent-encoded, so 0xFF travels in the URL as %FF.
  data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(bad).toPercentEncoding("/"))});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(Child("Viewport3D1"), &enter);
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(Child("Viewport3D1"), &drop);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_TRUE(dialogs.Errors.isEmpty()) << dialogs.Errors.join(u'\n').toStdString();
  EXPECT_EQ(window->windowTitle(), caption);
  // std::filesystem removes the file by its bytes.
  std::filesystem::remove(bad);  // QTemporaryDir cannot remove what Qt cannot name
}

TEST(SnapshotName, KeepsJpgAndBmpAndMakesEverythingElseJpg) {
  // Any .jpg or .bmp, in any case, is kept; another suffix is replaced; a missing suffix or a bare
  // trailing dot gets .jpg. A dot in a folder name is not a suffix, and only the last suffix
  // counts.
  const std::pair<const char*, const char*> cases[] = {
      {"/shots/Snapshot.jpg", "/shots/Snapshot.jpg"}, {"/shots/pano.BMP", "/shots/pano.BMP"},
      {"/shots/pano.JPG", "/shots/pano.JPG"},         {"/shots/pano.png", "/shots/pano.jpg"},
      {"/shots/pano.jpeg", "/shots/pano.jpg"},        {"/shots/pano", "/shots/pano.jpg"},
      {"/shots/pano.", "/shots/pano.jpg"},            {"/shots.d/pano", "/shots.d/pano.jpg"},
      {"pano.tar.bmp", "pano.tar.bmp"},
  };
  for (const auto& [given, saved] : cases) EXPECT_EQ(SnapshotFileName(given), saved) << given;
}

TEST_F(OpenTest, SnapshotSavesTheViewAloneAtDevicePixelSize) {
  window->TextureOpen(Path("img10.png"), true);
  ASSERT_TRUE(window->WaitForOpen());
  // The overlays are hidden first, so the check below shows that the snapshot did not bring them
  // back.
  QTest::mouseClick(Child("RectangleB"), Qt::LeftButton, {}, QPoint(10, 10));  // overlays hidden
  dialogs.SaveAnswers.push_back(Path("shot.png"));
  Click("TraBtn4");
  EXPECT_EQ(dialogs.SaveProposals.first(), "Snapshot.jpg");
  EXPECT_EQ(dialogs.SaveTitle, "Save Snapshot");
  EXPECT_EQ(dialogs.SaveFilters, (QStringList{"JPEG File (*.jpg)", "Bitmap File (*.bmp)"}));
  // shot.png was given, but the file was saved as shot.jpg, in JPEG.
  QImageReader jpeg(Path("shot.jpg"));
  EXPECT_EQ(jpeg.format(), "jpeg");
  const qreal ratio = window->devicePixelRatioF();
  // At a ratio of 2 this is 1280 by 640.
  EXPECT_EQ(jpeg.size(), QSize(qRound(640 * ratio), qRound(320 * ratio)));
  EXPECT_FALSE(Child("LayoutT")->isVisible()) << "hidden overlays stay hidden";

  // A bitmap holds exactly the rendered view, without the buttons.
  window->Snapshot(Path("exact.BMP"));
  const QImage saved(Path("exact.BMP"), "bmp");
  const QImage view = static_cast<TViewport3D*>(Child("Viewport3D1"))->Grab().convertToFormat(QImage::Format_RGB32);
  // Both sides are converted to RGB32, so only the pixels are compared, not the image formats.
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), view);
  // The viewport has to be enabled again after the snapshot.
  EXPECT_TRUE(Child("Viewport3D1")->isEnabled());
}

TEST_F(OpenTest, SnapshotThatCannotBeWrittenThrowsForTheErrorReport) {
  // A folder that does not exist makes the write fail, and that failure reaches the caller as
  // std::runtime_error.
  EXPECT_THROW(window->Snapshot(Path("no/such/folder/shot.jpg")), std::runtime_error);
  EXPECT_TRUE(Child("Viewport3D1")->isEnabled());
}

// A disk that fills part way through: the error report, and the snapshot
// already there stays whole.
TEST_F(OpenTest, SnapshotOnAFullDiskKeepsTheOldFile) {
  for (const char* name : {"full.jpg", "full.bmp"}) {
    const QByteArray before = QByteArray("an earlier snapshot");
    {
      QFile file(Path(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(before);
    }
    // The current file size limit is saved so it can be put back after the attempt.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process can raise it again itself.
    small.rlim_cur = 4096;
    // Ignoring SIGXFSZ turns a write past the limit into a failed write rather than the end of the
    // test program.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool thrown = false;
    try {
      window->Snapshot(Path(name));
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    // The limit and the signal handler are restored before any assertion, so a failure below
    // cannot leave them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_TRUE(thrown) << name;
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The earlier bytes are intact, so the snapshot failed without cutting the old file short.
    EXPECT_EQ(file.readAll(), before) << name;
  }
}
