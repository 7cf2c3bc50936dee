// The main window: start-up, component tree, overlays, language and the view's input.
#include "tPictures.h"
#include "uFMXUtils.h"
#include "uFakeDialogs.h"
#include "uFrmMain.h"
#include "uShapes.h"
#include "uTraBtnFMX.h"
#include "uViewport3D.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh TFrmMain built with no arguments, plus a TFakeDialogs. The dialogs member
// is declared first, so it is constructed before the window and destroyed after it.
class WindowTest : public ::testing::Test {
 protected:
  // Looks a descendant up by object name. A missing name records a non-fatal failure carrying that
  // name, and the pointer is still returned, null included.
  template <class T = QWidget>
  T* Find(const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // The default 640x320 is the size the component-tree test checks as the design size. A failed
  // ASSERT inside this void helper returns only from the helper, so the calling test carries on.
  void ShowWindow(QSize size = QSize(640, 320)) {
    window->resize(size);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Geometry in the window's coordinates.
  QRect Place(const char* name) {
    // Maps the child's origin into the window's coordinates, so nested widgets can be compared
    // with absolute rectangles.
    QWidget* w = Find(name);
    return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
  }

  TFakeDialogs dialogs;
  std::unique_ptr<TFrmMain> window = std::make_unique<TFrmMain>(QStringList());
};

// Takes the web addresses the window would hand to the desktop's browser.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Registering this object for the https scheme makes QDesktopServices::openUrl call the slot
  // named "Open" instead of starting a browser, so that string must match the slot's name. The
  // destructor removes the handler so that it does not outlive the recorder.
  TUrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
  ~TUrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  QStringList opened;

 public slots:
  void Open(const QUrl& url) { opened << url.toString(); }
};

}  // namespace

// With no file argument the window shows the built-in 4096x2048 panorama. The side strips and
// LayoutBCR stay hidden, the sphere starts at size 8, and no error box is raised.
TEST_F(WindowTest, StartsWithTheStartupPanoramaAndThreeCentredButtons) {
  ShowWindow();
  EXPECT_EQ(window->windowTitle(), "Orbel");
  EXPECT_EQ(window->Texture().Width(), 4096);
  EXPECT_EQ(window->Texture().Height(), 2048);
  EXPECT_EQ(window->ExtType(), TExtType::Picture);
  EXPECT_FALSE(Find("LayoutL")->isVisible());
  EXPECT_FALSE(Find("LayoutR")->isVisible());
  EXPECT_FALSE(Find("LayoutBCR")->isVisible());
  EXPECT_EQ(window->Rig().Size(), 8);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
  // Several arguments show the start-up panorama too.
  TFrmMain several(QStringList{"a.jpg", "b.jpg"});
  EXPECT_EQ(several.windowTitle(), "Orbel");
  EXPECT_EQ(several.Texture().Width(), 4096);
}

// At 640 wide, the 180-wide centre layout sits at (640 - 180) / 2 = 230; at 1200 it sits at (1200
// - 180) / 2 = 510. The 60-wide buttons follow in the order TraBtn1, TraBtn4, TraBtn2. The bottom
// strip starts 60 above the bottom edge: 320 - 60 = 260 and 500 - 60 = 440.
TEST_F(WindowTest, ComponentTreeAtDesignAndWideSizes) {
  ShowWindow();
  EXPECT_EQ(window->size(), QSize(640, 320));
  struct Case {
    const char* name;
    QRect at640, at1200;
  };
  const Case cases[] = {
      {"Viewport3D1", {0, 0, 640, 320}, {0, 0, 1200, 500}},
      {"LayoutT", {0, 0, 640, 60}, {0, 0, 1200, 60}},
      {"LbApp", {8, 4, 81, 33}, {8, 4, 81, 33}},
      {"LbVersion", {84, 16, 113, 17}, {84, 16, 113, 17}},
      {"LbURL", {0, 40, 300, 20}, {0, 40, 300, 20}},
      {"RectangleB", {0, 260, 640, 60}, {0, 440, 1200, 60}},
      {"LayoutBC", {230, 260, 180, 60}, {510, 440, 180, 60}},
      {"TraBtn1", {230, 260, 60, 60}, {510, 440, 60, 60}},
      {"TraBtn4", {290, 260, 60, 60}, {570, 440, 60, 60}},
      {"TraBtn2", {350, 260, 60, 60}, {630, 440, 60, 60}},
  };
  // Both passes use the same case table, so a size-dependent entry needs both of its rectangles
  // updated.
  for (const Case& c : cases) EXPECT_EQ(Place(c.name), c.at640) << c.name;
  window->resize(1200, 500);
  for (const Case& c : cases) EXPECT_EQ(Place(c.name), c.at1200) << c.name;
  // The side strips fill the height between the bars.
  Find("LayoutR")->show();
  // The right strip is pinned 60 from the right edge (1200 - 60 = 1140) and spans the height
  // between the two 60-high bars, 500 - 120 = 380. Its button is centred in that span: 60 + (380 -
  // 60) / 2 = 220. The label check that follows uses QRect::right(), which is left + width - 1.
  EXPECT_EQ(Place("LayoutR"), QRect(1140, 60, 60, 380));
  EXPECT_EQ(Place("TraBtnR"), QRect(1140, 220, 60, 60));
  // The right edge of the maker's label stays put whatever its text's width.
  EXPECT_EQ(Place("LbMireloProject").right(), 204 + 89 - 1);
}

TEST_F(WindowTest, NeverStaysSmallerThanItsDesignSize) {
  ShowWindow();
  // The wait gives the window's minimum-size handling time to take effect; the test then checks
  // only that the result is at least the design size.
  window->resize(300, 200);
  QTest::qWait(50);
  EXPECT_GE(window->width(), 640);
  EXPECT_GE(window->height(), 320);
}

TEST_F(WindowTest, BottomStripTogglesTheOverlays) {
  ShowWindow();
  auto* strip = Find<TRectangle>("RectangleB");
  EXPECT_EQ(strip->FillColor(), 0x22000000u);
  // The click at (20, 30) is in the strip's own coordinates, left of the centred buttons that
  // start at x 230, so it lands on the strip and not on a button.
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(20, 30));
  EXPECT_EQ(strip->FillColor(), 0x00000000u);
  EXPECT_FALSE(Find("LayoutT")->isVisible());
  EXPECT_FALSE(Find("LayoutB")->isVisible());
  EXPECT_EQ(Find<TLayout>("LayoutR")->Opacity(), 0);
  EXPECT_EQ(Find<TLayout>("LayoutL")->Opacity(), 0);
  // The second click restores the bars, but with fill 0x33000000 rather than the starting
  // 0x22000000; the test pins both values.
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(20, 30));
  EXPECT_EQ(strip->FillColor(), 0x33000000u);
  EXPECT_TRUE(Find("LayoutT")->isVisible());
  EXPECT_TRUE(Find("LayoutB")->isVisible());
  EXPECT_EQ(Find<TLayout>("LayoutR")->Opacity(), 1);
}

TEST_F(WindowTest, DragWheelAndResetTurnTheView) {
  ShowWindow();
  QWidget* viewport = Find("Viewport3D1");
  // A drag with the right button over the top bar still turns the view.
  QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(300, 30));
  // The drag from (300, 30) to (340, 0) is dx 40 and dy -30. It gives yaw -40 and pitch -30: one
  // degree per pixel, with yaw running against the horizontal movement. The press at y 30 lies
  // inside the 60-high top bar.
  QTest::mouseMove(viewport, QPoint(320, 10));
  QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(340, 0));
  EXPECT_FLOAT_EQ(window->Rig().Yaw(), -40);
  EXPECT_FLOAT_EQ(window->Rig().Pitch(), -30);

  // One +120 notch doubles the sphere from 8 to 16.
  QWheelEvent away(QPointF(300, 150), viewport->mapToGlobal(QPointF(300, 150)), {}, QPoint(0, 120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(viewport, &away);
  EXPECT_EQ(window->Rig().Size(), 16);

  // TraBtn2 is the Reset button. It brings back size 8 and a level, unturned view, and does not
  // touch the strip's fill.
  ClickButton(Find("TraBtn2"));
  EXPECT_EQ(window->Rig().Size(), 8);
  EXPECT_EQ(window->Rig().Yaw(), 0);
  EXPECT_EQ(window->Rig().Pitch(), 0);
  EXPECT_EQ(Find<TRectangle>("RectangleB")->FillColor(), 0x22000000u) << "reset leaves the overlays alone";
}

TEST_F(WindowTest, ClickingTheAddressOpensItAndLeavesTheViewAlone) {
  // The recorder is created before the window is shown, so the handler is already in place when
  // the label is clicked.
  TUrlRecorder urls;
  ShowWindow();
  // Through the window, so Qt routes the press, moves and release itself.
  QWindow* handle = window->windowHandle();
  const QPoint at = Place("LbURL").center();
  QTest::mousePress(handle, Qt::LeftButton, {}, at);
  QTest::mouseMove(handle, at + QPoint(40, 5));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(40, 5));
  // Exactly one address is opened, even though the pointer moved 40x5 pixels between the press and
  // the release.
  EXPECT_EQ(urls.opened, QStringList{"https://mirelo-project.example/orbel/en/"});
  EXPECT_EQ(window->Rig().Yaw(), 0) << "the press on the address started no drag";
  EXPECT_EQ(window->Rig().Pitch(), 0);
}

// The labels are read without showing the window, so their texts are already set by the end of
// construction.
TEST_F(WindowTest, VersionAndTitleLabels) {
  EXPECT_EQ(Find<TLabel>("LbVersion")->Text(), "Ver.1.12.7561.28820");
  EXPECT_EQ(Find<TLabel>("LbApp")->Text(), "Orbel");
  EXPECT_EQ(Find<TLabel>("LbMireloProject")->Text(), "MIRELO PROJECT");
}

// Only the language counts: Japanese with a US country is still Japanese, and other languages with
// Japan as the country are not.
TEST(HostServices, LanguageTestTakesTheLanguagePartOnly) {
  EXPECT_TRUE(IsJapanese(QLocale(QLocale::Japanese, QLocale::Japan)));
  EXPECT_TRUE(IsJapanese(QLocale(QLocale::Japanese, QLocale::UnitedStates)));
  for (QLocale::Language other : {QLocale::English, QLocale::German, QLocale::Chinese})
    EXPECT_FALSE(IsJapanese(QLocale(other, QLocale::Japan))) << QLocale::languageToString(other).toStdString();
}

TEST(HostServices, VersionWordsAreWrittenWithoutLeadingZeros) {
  // Each 32-bit word is split into its high and low 16-bit halves, each written in decimal:
  // 0x0001000C gives 1 and 12, and 0x1D897094 gives 7561 and 28820. The second case shows that
  // zero halves print as a plain 0.
  EXPECT_EQ(FormatFileVersion(0x0001000C, 0x1D897094), "1.12.7561.28820");
  EXPECT_EQ(FormatFileVersion(0x00020000, 0x00000005), "2.0.0.5");
  // GetFileVersionText gives the same string that LbVersion shows after "Ver.".
  EXPECT_EQ(GetFileVersionText(), "1.12.7561.28820");
}

TEST(HostServices, ResourcePicturesDecodeAndMissingOnesThrow) {
  TBitmap bitmap;
  EXPECT_TRUE(LoadResourceBitmap(bitmap, "IMG_STARTUP"));
  EXPECT_EQ(bitmap.Width(), 4096);
  EXPECT_TRUE(LoadResourceBitmap(bitmap, "IMG_MFSTART"));
  EXPECT_EQ(bitmap.Width(), 60);
  // An unknown resource name throws std::runtime_error instead of returning false.
  EXPECT_THROW(LoadResourceBitmap(bitmap, "IMG_NONE"), std::runtime_error);
}

// The open path hands the file's metadata over and resets; the Reset
// button and key then go back to the same start.
TEST_F(WindowTest, MetadataSetsTheLayoutAndTheStartOfEveryReset) {
  // The window is shown at the default 640x320, which the 32.2-degree check below depends on.
  ShowWindow();
  TPanoMetadata metadata;
  metadata.Crop = TPanoCrop{4000, 2000, 4000, 1000, 0, 500};
  metadata.PoseHeading = 90;
  metadata.PosePitch = 5;
  metadata.PoseRoll = -8;
  metadata.InitialHeading = 180;
  metadata.InitialPitch = 25;
  metadata.InitialHorizontalFov = 60;
  // SetPanoMetadata alone changes nothing that the checks can see; the ResetView after it applies
  // the metadata.
  window->SetPanoMetadata(metadata);
  window->ResetView();
  const QSize view = Find("Viewport3D1")->size();
  // At 640x320 the aspect is 2, so a 60-degree horizontal field gives 2·atan(tan 30° / 2) ≈ 32.2
  // degrees vertically.
  const double angle = VerticalAngleOf(60, static_cast<double>(view.width()) / view.height());
  // Reused after each of the three reset paths; the argument names the path in failure messages.
  // After each one the yaw is 90, the pitch follows InitialPitch, the size is the inside view's
  // 1024, and the mesh's pose takes PosePitch and PoseRoll.
  auto expectStart = [&](const char* after) {
    const TSceneRig& rig = window->Rig();
    EXPECT_FLOAT_EQ(rig.Yaw(), 90) << after;
    EXPECT_FLOAT_EQ(rig.Pitch(), 25) << after;
    EXPECT_EQ(rig.Size(), 1024) << after;
    EXPECT_NEAR(rig.Camera1.AngleOfView, angle, 1e-3) << after;
    EXPECT_FLOAT_EQ(rig.Mesh1.Pose.Pitch, 5) << after;
    EXPECT_FLOAT_EQ(rig.Mesh1.Pose.Roll, -8) << after;
  };
  expectStart("the open's reset");
  EXPECT_NEAR(angle, 32.2, 0.1);
  ASSERT_NE(window->Viewport(), nullptr);
  // The renderer's layout must equal what PanoLayoutOf derives from the same metadata.
  EXPECT_EQ(window->Viewport()->Renderer().Layout(), PanoLayoutOf(metadata));

  QWidget* viewport = Find("Viewport3D1");
  // A left drag from (300, 100) to (250, 130) moves the view away from the start, so the resets
  // that follow have something to undo.
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 100));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(250, 130));
  EXPECT_NE(window->Rig().Yaw(), 90);
  ClickButton(Find("TraBtn2"));
  expectStart("the Reset button");
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 100));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(250, 130));
  // The Home key must reach the same start as the button.
  QTest::keyClick(viewport, Qt::Key_Home);
  expectStart("the Home key");
  // The crop's poles are black in what a snapshot takes.
  window->Rig().DummyX.RotationAngle.X = 90;
  EXPECT_EQ(Centre(window->View()->Grab()), qRgb(0, 0, 0));

  // The next file without tags: the plain reset, the whole sphere.
  window->SetPanoMetadata({});
  // After empty metadata the reset falls back to size 8, kWideAngle and a full layout, so no value
  // from the previous file's tags carries over.
  window->ResetView();
  EXPECT_EQ(window->Rig().Size(), 8);
  EXPECT_EQ(window->Rig().Yaw(), 0);
  EXPECT_EQ(window->Rig().Pitch(), 0);
  EXPECT_EQ(window->Rig().Camera1.AngleOfView, kWideAngle);
  EXPECT_EQ(window->Rig().Mesh1.Pose.Pitch, 0);
  EXPECT_EQ(window->Rig().Mesh1.Pose.Roll, 0);
  EXPECT_TRUE(window->Viewport()->Renderer().Layout().IsFull());
}

#include "tFrmMain.moc"
