// The keyboard, fullscreen, the narrow field of view, touchpad wheels and the
// translated texts.
#include "uFakeDialogs.h"
#include "uFrmMain.h"
#include "uKeyMap.h"
#include "uPictureFile.h"
#include "uShapes.h"
#include "uTraBtnFMX.h"
#include "uTranslations.h"
#include "uViewMotion.h"
#include "uViewport3D.h"

#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Every fake clock in this file counts nanoseconds as int64_t; multiply milliseconds by kMs.
constexpr int64_t kMs = 1'000'000;  // nanoseconds
// The turn that a press makes at once, equal to kFirstStepNs of turning at the steady rate. Every
// held-key expectation below adds it once per press.
constexpr double kFirstDegrees = TKeyTurn::kDegreesPerSecond * TKeyTurn::kFirstStepNs / 1e9;

}  // namespace

// ---- the table ----

TEST(KeyMap, EveryKeyDoesOneThing) {
  // The set is keyed on the key and its modifier bits; insert reports false for a pair that is
  // already present.
  std::set<std::pair<int, int>> seen;
  for (const TKeyBinding& binding : KeyBindings())
    EXPECT_TRUE(seen.insert({binding.Key, binding.Modifiers.toInt()}).second)
        << QKeySequence(binding.Key).toString().toStdString() << " is bound twice";
}

TEST(KeyMap, ShiftAndKeypadDoNotCountCtrlDoes) {
  // Shift and Keypad are ignored: Shift+Left still turns, and Shift+Plus or Keypad+Plus still
  // zooms. Ctrl switches zoom to fine zoom and arrows to skipping. Adding Alt to Ctrl+O matches
  // nothing, and unbound keys give nullopt. Shift+Tab arrives as Key_Backtab.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<TKeyAction> action;
  } cases[] = {
      {Qt::Key_Plus, Qt::ShiftModifier, TKeyAction::ZoomIn},
      {Qt::Key_Plus, Qt::KeypadModifier, TKeyAction::ZoomIn},
      {Qt::Key_Equal, Qt::NoModifier, TKeyAction::ZoomIn},
      {Qt::Key_Minus, Qt::KeypadModifier, TKeyAction::ZoomOut},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, TKeyAction::FineZoomIn},
      {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, TKeyAction::FineZoomOut},
      {Qt::Key_0, Qt::KeypadModifier, TKeyAction::ResetView},
      {Qt::Key_Left, Qt::NoModifier, TKeyAction::TurnLeft},
      {Qt::Key_Left, Qt::ShiftModifier, TKeyAction::TurnLeft},
      {Qt::Key_Left, Qt::ControlModifier, TKeyAction::SkipBack},
      {Qt::Key_Right, Qt::ControlModifier, TKeyAction::SkipForward},
      {Qt::Key_Backtab, Qt::ShiftModifier, TKeyAction::ToggleOverlays},
      {Qt::Key_O, Qt::ControlModifier, TKeyAction::Open},
      {Qt::Key_O, Qt::NoModifier, std::nullopt},
      {Qt::Key_O, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
      {Qt::Key_N, Qt::ControlModifier, std::nullopt},
      {Qt::Key_Q, Qt::NoModifier, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindKeyAction(c.key, c.modifiers), c.action)
        << QKeySequence(QKeyCombination(c.modifiers, static_cast<Qt::Key>(c.key))).toString().toStdString();
}

// A hint lists every binding of the action, comma-separated, in the table's order. "Home, 0"
// therefore means that Home comes before 0 in KeyBindings.
TEST(KeyMap, HintsNameTheKeysInTableOrder) {
  EXPECT_EQ(KeyHintText(TKeyAction::Open), "Ctrl+O");
  EXPECT_EQ(KeyHintText(TKeyAction::ResetView), "Home, 0");
  EXPECT_EQ(KeyHintText(TKeyAction::SkipBack), "J, Ctrl+Left");
}

// ---- wheel notches ----

TEST(WheelNotches, SmallDeltasAddUpAndANotchIsOneStep) {
  // Small deltas add up: 30 five times gives 30, 60, 90, then 120 and a notch, leaving 0, then 30.
  // Any event of at least 120 gives a single notch and drops whatever was pending: 960 gives 1,
  // and 90 then 120 then 90 gives 0, 1, 0. A sum that crosses 120 keeps its excess: 100, 200 → 1
  // with 80 left, then 180 → 1. A change of sign restarts the sum: 90, then -30, then -120 → -1.
  const struct {
    std::vector<int> deltas;
    std::vector<int> notches;
  } cases[] = {
      {{120}, {1}},
      {{-120}, {-1}},
      {{960}, {1}},  // a fast spin is still one step
      {{-360, -360}, {-1, -1}},
      {{30, 30, 30, 30, 30}, {0, 0, 0, 1, 0}},
      {{100, 100, 100}, {0, 1, 1}},  // 80 carried over, then 180
      {{100, 100, 20}, {0, 1, 0}},
      {{-40, -40, -40}, {0, 0, -1}},
      {{90, -30, -90}, {0, 0, -1}},  // a turn back starts afresh
      {{90, 120, 90}, {0, 1, 0}},    // a whole notch drops what was pending
      {{1, 1, 1}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // A fresh counter for each case, so that pending units do not leak into the next one.
    TWheelNotches wheel;
    std::vector<int> notches;
    for (int delta : c.deltas) notches.push_back(wheel.Add(delta));
    EXPECT_EQ(notches, c.notches) << ::testing::PrintToString(c.deltas);
  }
}

// ---- field of view ----

TEST(FineZoom, GoesThroughTheSphereStepsThenNarrowsToTenDegreesAndBack) {
  // Positive fine-zoom notches first double the sphere, and 8·2^7 = 1024 takes seven notches, so
  // path[6] still has the 45-degree angle. Later notches narrow the angle instead, down to
  // kNarrowAngle. The angle never widens on the way in.
  TSceneRig rig;
  std::vector<std::pair<float, float>> path;  // size, angle after each notch
  for (int i = 0; i < 20; ++i) {
    FineZoom(rig, 1);
    path.emplace_back(rig.Size(), rig.Camera1.AngleOfView);
  }
  EXPECT_EQ(path[6], std::make_pair(1024.0f, 45.0f)) << "seven notches reach the inside view";
  EXPECT_EQ(path[7].first, 1024);
  EXPECT_LT(path[7].second, 45);
  EXPECT_EQ(path.back(), std::make_pair(1024.0f, kNarrowAngle));
  for (size_t i = 1; i < path.size(); ++i) EXPECT_LE(path[i].second, path[i - 1].second);

  // Twenty notches back are more than the path needs: the angle widens to 45, the size halves down
  // to 8, and the extra notches do nothing.
  for (int i = 0; i < 20; ++i) FineZoom(rig, -1);
  EXPECT_EQ(rig.Camera1.AngleOfView, 45);
  EXPECT_EQ(rig.Size(), 8) << "and down to the outside view, where it stops";
}

TEST(FineZoom, PlainWheelKeepsItsStepsAndLeavesTheAngle) {
  TSceneRig rig;
  // The size is set directly to the inside view so that a single fine notch narrows the angle.
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = 1024;
  FineZoom(rig, 1);
  const float angle = rig.Camera1.AngleOfView;
  // The plain wheel only changes the size: +120 at 1024 stays at 1024, -120 halves it to 512, and
  // the narrowed angle is left as it was.
  WheelSphere(rig.Mesh1, 120);
  EXPECT_EQ(rig.Size(), 1024);
  WheelSphere(rig.Mesh1, -120);
  EXPECT_EQ(rig.Size(), 512);
  EXPECT_EQ(rig.Camera1.AngleOfView, angle);
}

// ---- held keys ----

namespace {

// Holds one direction for the given time, drawing a frame every frameMs.
double HoldFor(TKeyAction direction, int64_t totalMs, double frameMs) {
  TSceneRig rig;
  TKeyTurn turn;
  double now = 0;
  // The time is kept as a double so that fractional frame periods such as 1000/144 ms add up
  // without rounding each frame; the clock itself truncates it to whole nanoseconds.
  turn.Now = [&] { return static_cast<int64_t>(now); };
  turn.Press(direction);
  const double end = static_cast<double>(totalMs * kMs);
  // Only whole frames that fit before the end are advanced. The clock then jumps to the end, and
  // the release must turn for the leftover time as well.
  while (now + frameMs * kMs <= end) {
    now += frameMs * kMs;
    turn.Advance(rig);
  }
  now = end;
  turn.Release(direction, rig);
  EXPECT_FALSE(turn.IsTurning());
  return rig.Yaw();
}

}  // namespace

TEST(KeyTurn, TurnsAtTheSameRateWhateverTheFrameRate) {
  // Two seconds at the steady rate plus the press's first step. With 400 ms frames five frames fit
  // exactly; with the other rates the release covers the remainder.
  const double expected = TKeyTurn::kDegreesPerSecond * 2 + kFirstDegrees;
  for (double frameMs : {1000.0 / 144, 1000.0 / 60, 1000.0 / 24, 70.0, 400.0})  // 400: llvmpipe under load
    EXPECT_NEAR(HoldFor(TKeyAction::TurnRight, 2000, frameMs), expected, 0.01) << frameMs << " ms frames";
  EXPECT_NEAR(HoldFor(TKeyAction::TurnLeft, 2000, 1000.0 / 60), -expected, 0.01);
}

TEST(KeyTurn, PitchStopsAtTheZenithAndANarrowViewTurnsSlower) {
  TSceneRig rig;
  TKeyTurn turn;
  int64_t now = 0;
  turn.Now = [&] { return now; };
  turn.Press(TKeyAction::TurnUp);
  for (int i = 0; i < 100; ++i) {
    now += 20 * kMs;
    turn.Advance(rig);
  }
  // 100 frames of 20 ms is two seconds of turning up, more than reaching the zenith takes, so the
  // pitch clamps at 90.
  EXPECT_EQ(rig.Pitch(), 90);
  turn.ReleaseAll();
  // Advance returns whether it turned anything; with no key held it returns false.
  EXPECT_FALSE(turn.Advance(rig)) << "nothing held, nothing turns";

  rig.Camera1.AngleOfView = kNarrowAngle;
  turn.Press(TKeyAction::TurnDown);
  for (int i = 0; i < 5; ++i) {
    now += 200 * kMs;
    turn.Advance(rig);
  }
  // Five 200 ms frames are one second, plus the first step, at the rate scaled by the narrow angle
  // over the inside view's 45 degrees (10/45). The turn goes down from the zenith.
  EXPECT_NEAR(rig.Pitch(), 90 - (1 + TKeyTurn::kFirstStepNs / 1e9) * TKeyTurn::kDegreesPerSecond * 10 / 45, 1e-3);
}

TEST(KeyTurn, AStalledFrameDoesNotJumpAndTheClockGoingBackTurnsNothing) {
  TSceneRig rig;
  TKeyTurn turn;
  int64_t now = 0;
  turn.Now = [&] { return now; };
  turn.Press(TKeyAction::TurnRight);
  // A ten-second gap is capped: one Advance turns at most kMaxStepNs worth.
  now = 10'000 * kMs;  // ten seconds without a frame (a dialog, a suspended laptop)
  turn.Advance(rig);
  EXPECT_NEAR(rig.Yaw(), TKeyTurn::kDegreesPerSecond * TKeyTurn::kMaxStepNs / 1e9, 1e-3);
  const float yaw = rig.Yaw();
  // A clock that moves backwards turns nothing and leaves the yaw exactly as it was.
  now -= 500 * kMs;
  turn.Advance(rig);
  EXPECT_EQ(rig.Yaw(), yaw);
}

// ---- the window ----

namespace {

// The window is shown at 640x320 before each test. The key turn, the view animation and the
// auto-rotate all read the fixture's now, so each test drives time by adding to it. The now member
// is declared before window, so it is initialised before the window is built.
class KeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window->resize(640, 320);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    viewport = window->Viewport();
    window->KeyTurn().Now = [this] { return now; };
    window->ViewAnimation().Now = [this] { return now; };
    window->AutoRotate().Now = [this] { return now; };
  }
  // Unlike WindowTest::Find, this does not flag a missing child.
  template <class T = QWidget>
  T* Find(const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  // QTest::keyClick sends a press followed by a release.
  void Key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(viewport, Qt::Key(key), modifiers); }
  // A single event with an explicit auto-repeat flag, delivered synchronously, for tests that need
  // presses and releases apart.
  void Send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(viewport, &event);
  }
  // Draws one frame as the screen would.
  void Frame() { viewport->grabFramebuffer(); }
  // What the viewport does before each frame, without the drawing.
  bool FrameStep() { return viewport->OnFrame(); }
  // A vertical wheel delta at (300, 150), inside the 640x320 viewport.
  void Wheel(int delta, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent event(QPointF(300, 150), viewport->mapToGlobal(QPointF(300, 150)), {}, QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
  }
  TSceneRig& Rig() { return window->Rig(); }
  // Writes a 64x32 image of one colour into the temporary folder and returns its path. A failed
  // save is only a non-fatal expectation.
  QString Picture(const char* name, QColor colour = Qt::red) {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path));
    return path;
  }

  QTemporaryDir folder;
  TFakeDialogs dialogs;
  // The clock starts at 1,000,000 ms rather than zero.
  int64_t now = 1'000'000 * kMs;
  std::unique_ptr<TFrmMain> window = std::make_unique<TFrmMain>(QStringList());
  TViewport3D* viewport = nullptr;
};

}  // namespace

TEST_F(KeyTest, OverlayKeysDoWhatAClickOnTheStripDoes) {
  auto* strip = Find<TRectangle>("RectangleB");
  viewport->setFocus();
  // H and Tab each toggle, so every pair of presses ends with the overlays shown, with fill
  // 0x33000000.
  for (int key : {Qt::Key_H, Qt::Key_Tab}) {
    Key(key);
    EXPECT_EQ(strip->FillColor(), 0x00000000u);
    EXPECT_FALSE(Find("LayoutT")->isVisible());
    EXPECT_EQ(Find<TLayout>("LayoutR")->Opacity(), 0);
    Key(key);
    EXPECT_EQ(strip->FillColor(), 0x33000000u);
    EXPECT_TRUE(Find("LayoutB")->isVisible());
  }
  // Tab is taken as an overlay key and does not move the focus along the focus chain.
  EXPECT_EQ(window->focusWidget(), viewport) << "Tab toggled the overlays and kept the focus";
}

TEST_F(KeyTest, ZoomKeysStepLikeTheWheelAndResetKeysRestoreTheView) {
  // The plain zoom keys step like wheel notches: Plus doubles 8 → 16, Keypad+Plus gives 32, and
  // Minus halves back to 16.
  Key(Qt::Key_Plus);
  EXPECT_EQ(Rig().Size(), 16);
  QTest::keyClick(viewport, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(Rig().Size(), 32);
  Key(Qt::Key_Minus);
  EXPECT_EQ(Rig().Size(), 16);
  // Six of the ten Equals presses reach 1024; the rest stop there.
  for (int i = 0; i < 10; ++i) Key(Qt::Key_Equal);
  EXPECT_EQ(Rig().Size(), 1024) << "stops at the inside view";
  EXPECT_EQ(Rig().Camera1.AngleOfView, 45) << "the plain keys never narrow the view";
  for (int i = 0; i < 20; ++i) Key(Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(Rig().Camera1.AngleOfView, kNarrowAngle);
  // Sets the yaw directly so the reset keys have a turn to undo.
  Rig().DummyY.RotationAngle.Y = 30;
  for (int key : {Qt::Key_Home, Qt::Key_0}) {
    Key(key);
    EXPECT_EQ(Rig().Size(), 8);
    EXPECT_EQ(Rig().Yaw(), 0);
    EXPECT_EQ(Rig().Camera1.AngleOfView, 45);
    // Ctrl+Plus at size 8 only doubles the sphere, so the second reset has a size of 16 to undo.
    Key(Qt::Key_Plus, Qt::ControlModifier);
  }
}

TEST_F(KeyTest, CtrlWheelNarrowsPastTheInsideViewAndTouchpadDeltasMakeOneNotchPer120) {
  // Twelve deltas of 15: the eighth reaches 120 and gives one notch, and the remaining 60 stay
  // pending, so the size is 16.
  for (int i = 0; i < 12; ++i) Wheel(15);  // 180 units: one notch
  EXPECT_EQ(Rig().Size(), 16);
  // Each whole 120 drops the pending 60 and gives one notch. Six of them reach 1024, and the
  // seventh stops there.
  for (int i = 0; i < 7; ++i) Wheel(120);
  EXPECT_EQ(Rig().Size(), 1024);
  for (int i = 0; i < 20; ++i) Wheel(120, Qt::ControlModifier);
  EXPECT_EQ(Rig().Camera1.AngleOfView, kNarrowAngle);
  EXPECT_EQ(Rig().Yaw(), 0);
  const QImage narrow = viewport->grabFramebuffer();
  EXPECT_FALSE(narrow.isNull());
  // Even while narrowed, a plain notch halves the size.
  Wheel(-120);
  EXPECT_EQ(Rig().Size(), 512) << "the plain wheel keeps its steps";
  // A new picture starts wide again.
  window->TextureOpen(Picture("a.png"), true);
  // The open resets the narrowed angle back to 45.
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(Rig().Camera1.AngleOfView, 45);
}

TEST_F(KeyTest, OpenAndSnapshotKeysRunTheButtonsDialogs) {
  const QString picture = Picture("a.png");
  // The fake dialog answers the next open dialog with this path.
  dialogs.OpenAnswers << picture;
  Key(Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(dialogs.OpenProposals.size(), 1);
  // After an open, the window title is the application name followed by the file name.
  EXPECT_EQ(window->windowTitle(), "Orbel - a.png");
  const QString shot = folder.filePath("shot.jpg");
  // The fake save dialog answers with this path, and the snapshot must appear there.
  dialogs.SaveAnswers << shot;
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs.SaveTitle, "Save Snapshot");
  EXPECT_TRUE(QFile::exists(shot));
  Key(Qt::Key_O);
  Key(Qt::Key_S);
  // O and S without Ctrl are unbound (see the key-map table), so the proposal counts stay at one
  // each.
  EXPECT_EQ(dialogs.OpenProposals.size(), 1) << "without Ctrl they do nothing";
  EXPECT_EQ(dialogs.SaveProposals.size(), 1);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

// With nothing opened, Next and Back have no file list to walk, and they must not raise an error
// box.
TEST_F(KeyTest, NextAndBackKeysOnlyWhileTheirButtonsShow) {
  // Nothing opened yet: no list, no buttons, no error box.
  for (int key : {Qt::Key_N, Qt::Key_B, Qt::Key_PageDown, Qt::Key_PageUp}) Key(key);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
  EXPECT_EQ(window->windowTitle(), "Orbel");

  // A folder of one file: the buttons stay hidden and the keys do nothing.
  const QString only = Picture("only.png");
  // The folder holds one picture, so the Next and Back buttons stay hidden and the keys do
  // nothing.
  window->TextureOpen(only, true);
  ASSERT_TRUE(window->WaitForOpen());
  for (int key : {Qt::Key_N, Qt::Key_B, Qt::Key_PageDown, Qt::Key_PageUp}) Key(key);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
  EXPECT_EQ(window->windowTitle(), "Orbel - only.png");

  // The second picture is written after the first open; only reopening the first file picks it up
  // and shows the side buttons.
  Picture("second.png", Qt::blue);
  window->TextureOpen(only, true);
  ASSERT_TRUE(window->WaitForOpen());
  ASSERT_TRUE(Find("LayoutR")->isVisible());
  Key(Qt::Key_N);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - second.png");
  Key(Qt::Key_PageDown);
  ASSERT_TRUE(window->WaitForOpen());
  // With two files, Next and Back wrap around in both directions.
  EXPECT_EQ(window->windowTitle(), "Orbel - only.png") << "wraps to the first";
  Key(Qt::Key_B);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - second.png");
  Key(Qt::Key_PageUp);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - only.png");
  // Hiding the overlays only fades the side strip; N still moves to the next file.
  Key(Qt::Key_H);  // hidden overlays: the buttons still take clicks, and keys
  Key(Qt::Key_N);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(window->windowTitle(), "Orbel - second.png");
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

TEST_F(KeyTest, MovieKeysDoNothingForAPicture) {
  const QString title = window->windowTitle();
  // Space, J, L, M and Ctrl+arrows are bound to movie actions. For a picture they change nothing
  // and raise no error.
  for (int key : {Qt::Key_Space, Qt::Key_J, Qt::Key_L, Qt::Key_M}) Key(key);
  Key(Qt::Key_Left, Qt::ControlModifier);
  Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(Rig().Yaw(), 0) << "Ctrl+arrows skip; they do not turn";
  EXPECT_EQ(window->windowTitle(), title);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

TEST_F(KeyTest, AHeldArrowTurnsEveryFrameAndStopsAtTheRelease) {
  // The press starts the turn at once; no frame is needed first.
  Send(QEvent::KeyPress, Qt::Key_Right);
  EXPECT_TRUE(window->KeyTurn().IsTurning());
  Frame();
  // The first frame, drawn at the same time as the press, shows exactly the first step.
  EXPECT_NEAR(Rig().Yaw(), kFirstDegrees, 1e-3) << "the press shows in the next frame";
  for (int i = 0; i < 5; ++i) {
    now += 100 * kMs;
    Frame();
  }
  // Five 100 ms frames add 45 degrees, the 90-degrees-per-second rate that these numbers assume.
  EXPECT_NEAR(Rig().Yaw(), kFirstDegrees + 45, 1e-3);
  now += 100 * kMs;
  Send(QEvent::KeyRelease, Qt::Key_Right);
  // The release turns for the 100 ms since the last frame (9 more degrees) without waiting for a
  // frame.
  EXPECT_NEAR(Rig().Yaw(), kFirstDegrees + 54, 1e-3) << "turned up to the release";
  EXPECT_FALSE(window->KeyTurn().IsTurning());
  now += 1000 * kMs;
  Frame();
  // A frame one second after the release turns nothing further.
  EXPECT_NEAR(Rig().Yaw(), kFirstDegrees + 54, 1e-3);

  // Up and left together; Ctrl pressed meanwhile does not keep a key turning.
  Send(QEvent::KeyPress, Qt::Key_Up);
  Send(QEvent::KeyPress, Qt::Key_Left);
  // Both keys turn for 200 ms, 18 degrees each plus a first step: up adds kFirstDegrees + 18 to
  // the pitch, and left takes kFirstDegrees + 18 off kFirstDegrees + 54, leaving 36.
  now += 200 * kMs;
  // The releases carry Ctrl, but they still end the turns.
  Send(QEvent::KeyRelease, Qt::Key_Left, Qt::ControlModifier);
  Send(QEvent::KeyRelease, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_FALSE(window->KeyTurn().IsTurning());
  EXPECT_NEAR(Rig().Pitch(), kFirstDegrees + 18, 1e-3);
  EXPECT_NEAR(Rig().Yaw(), 54 - 18, 1e-3);
}

TEST_F(KeyTest, HoldingAnArrowForAMinuteTurnsSteadilyAndLetsGo) {
  Send(QEvent::KeyPress, Qt::Key_Left);
  // The keyboard repeats about 30 times a second; the screen draws at 60.
  for (int i = 0; i < 60 * 30; ++i) {
    // 16,666,667 ns is one frame at 60 Hz. Two frames per repeat pair over 1800 iterations give 60
    // seconds.
    now += 16'666'667;
    FrameStep();
    now += 16'666'667;
    // Each repeat arrives as a release and press, both marked as auto-repeat, and must not stop
    // the turn in between.
    Send(QEvent::KeyRelease, Qt::Key_Left, {}, true);
    Send(QEvent::KeyPress, Qt::Key_Left, {}, true);
    // A real draw every 300th iteration, about every ten seconds; the other frames run only the
    // per-frame step.
    if (i % 300 == 0) Frame();
    else FrameStep();
  }
  Send(QEvent::KeyRelease, Qt::Key_Left);
  EXPECT_FALSE(window->KeyTurn().IsTurning());
  // One minute at the steady rate plus the single first step, within one degree.
  EXPECT_NEAR(Rig().Yaw(), -(TKeyTurn::kDegreesPerSecond * 60.0 + kFirstDegrees), 1.0);
  EXPECT_EQ(Rig().Pitch(), 0);
}

// A release ends the turn however the events come. Qt marks a release as
// auto-repeat when the next press of the key waiting in the queue has the
// same time stamp, which a short tap and the next one share when the
// display server is slow; a repeat's own press then holds again at once.
TEST_F(KeyTest, EveryReleaseEndsTheTurnHoweverItIsMarked) {
  // Each sequence starts from a reset view, with 20 ms and a frame step after each event. It must
  // end not turning, having turned left, and with no further turn a second later.
  const struct {
    const char* what;
    std::vector<std::pair<QEvent::Type, bool>> events;  // type, marked as auto-repeat
  } cases[] = {
      {"a tap", {{QEvent::KeyPress, false}, {QEvent::KeyRelease, false}}},
      {"a tap whose release is marked", {{QEvent::KeyPress, false}, {QEvent::KeyRelease, true}}},
      {"a tap whose press is marked", {{QEvent::KeyPress, true}, {QEvent::KeyRelease, false}}},
      {"repeats, the last release marked",
       {{QEvent::KeyPress, false}, {QEvent::KeyRelease, true}, {QEvent::KeyPress, true}, {QEvent::KeyRelease, true}}},
      {"repeats as presses alone",
       {{QEvent::KeyPress, false}, {QEvent::KeyPress, true}, {QEvent::KeyPress, true}, {QEvent::KeyRelease, false}}},
      {"two taps, the first release marked",
       {{QEvent::KeyPress, false}, {QEvent::KeyRelease, true}, {QEvent::KeyPress, false}, {QEvent::KeyRelease, true}}},
  };
  for (const auto& c : cases) {
    window->ResetView();
    for (const auto& [type, repeat] : c.events) {
      now += 20 * kMs;
      Send(type, Qt::Key_Left, {}, repeat);
      FrameStep();
    }
    EXPECT_FALSE(window->KeyTurn().IsTurning()) << c.what;
    const float yaw = Rig().Yaw();
    EXPECT_LT(yaw, 0) << c.what << ": it turned left";
    now += 1000 * kMs;
    Frame();
    EXPECT_EQ(Rig().Yaw(), yaw) << c.what << ": and stopped at the release";
  }
}

TEST_F(KeyTest, LosingTheFocusOrTheWindowLetsGoOfAHeldArrow) {
  Send(QEvent::KeyPress, Qt::Key_Down);
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(viewport, &out);
  EXPECT_FALSE(window->KeyTurn().IsTurning());

  // Another window comes to the front while the arrow is down.
  window->activateWindow();
  // The window must be active again before the second press, or deactivating it would prove
  // nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Send(QEvent::KeyPress, Qt::Key_Down);
  ASSERT_TRUE(window->KeyTurn().IsTurning());
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // Another window becoming active ends the held turn without any key release.
  EXPECT_FALSE(window->KeyTurn().IsTurning());
}

TEST_F(KeyTest, KeysWhileADialogIsUpDoNothing) {
  // The user keeps typing while the dialog is up; the keys must neither open
  // a second dialog nor turn the view on after the dialog has gone.
  int calls = 0;
  // The fake dialog runs this while it is up; the counter fires the burst of keys only on the
  // first call after each reset of calls.
  dialogs.WhileShown = [&] {
    if (++calls > 1) return;
    Send(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);
    Send(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    Send(QEvent::KeyPress, Qt::Key_Right);
    Send(QEvent::KeyPress, Qt::Key_Plus);
    Send(QEvent::KeyPress, Qt::Key_F11);
  };
  // This press is never released to the viewport, but the turn must still be over when the dialog
  // closes.
  Send(QEvent::KeyPress, Qt::Key_Up);  // held as the dialog comes up: its release goes to the dialog
  Key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(calls, 1);
  // The Ctrl+O sent during the dialog did not open a second dialog, and the Ctrl+S did not open a
  // save dialog.
  EXPECT_EQ(dialogs.OpenProposals.size(), 1);
  EXPECT_TRUE(dialogs.SaveProposals.isEmpty());
  EXPECT_FALSE(window->KeyTurn().IsTurning());
  EXPECT_EQ(Rig().Size(), 8);
  EXPECT_FALSE(window->isFullScreen());
  // The window is no longer busy after the dialog closes.
  EXPECT_FALSE(window->IsBusy());
  // And the keys work again afterwards.
  Key(Qt::Key_Plus);
  // The keys work again: Plus takes the size from 8 to 16.
  EXPECT_EQ(Rig().Size(), 16);

  // The same while an error box is up, and during a snapshot's dialog.
  calls = 0;
  // A missing file raises the error box, and the burst fires again while it is up.
  window->TextureOpen(folder.filePath("missing.png"), true);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_EQ(dialogs.Errors.size(), 1);
  // The Ctrl+S sent during the error box opened no save dialog.
  EXPECT_TRUE(dialogs.SaveProposals.isEmpty());
  calls = 0;
  dialogs.SaveAnswers << folder.filePath("shot.bmp");
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs.SaveProposals.size(), 1);
  // The Ctrl+O sent during the save dialog opened no dialog, so the open count stays at one.
  EXPECT_EQ(dialogs.OpenProposals.size(), 1);
  EXPECT_FALSE(window->KeyTurn().IsTurning());
}

TEST_F(KeyTest, FullScreenByF11AndDoubleClickEscapeLeaves) {
  // Esc leaves fullscreen but does nothing in a normal window.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(window->isFullScreen()) << "Esc in a window does nothing";
  Key(Qt::Key_F11);
  EXPECT_TRUE(window->isFullScreen());
  // The waits give the window manager time to apply each change of window state.
  QTest::qWait(50);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(window->isFullScreen());
  QTest::qWait(50);

  // A click without movement changes nothing; a double-click toggles and turns nothing.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(300, 150));
  EXPECT_FALSE(window->isFullScreen());
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(300, 150));
  EXPECT_TRUE(window->isFullScreen());
  QTest::qWait(50);
  // The release comes at a different place from the press, but after the double-click it must turn
  // nothing.
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(500, 300));  // released where the bigger window put it
  EXPECT_EQ(Rig().Yaw(), 0);
  EXPECT_EQ(Rig().Pitch(), 0);
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(300, 150));
  EXPECT_FALSE(window->isFullScreen());
  // A right double-click drags as before.
  QTest::mouseDClick(viewport, Qt::RightButton, {}, QPoint(300, 150));
  EXPECT_FALSE(window->isFullScreen());
  // The 10-pixel move turns the yaw by -10, one degree per pixel as in the window's drag test.
  QTest::mouseMove(viewport, QPoint(310, 150));
  QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(310, 150));
  EXPECT_EQ(Rig().Yaw(), -10);
}

TEST_F(KeyTest, FullScreenDuringASnapshotDialog) {
  // Fullscreen is toggled from inside the save dialog. The snapshot must still be written, and the
  // window must not be left busy.
  dialogs.WhileShown = [&] { window->ToggleFullScreen(); };
  const QString shot = folder.filePath("shot.jpg");
  dialogs.SaveAnswers << shot;
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(window->isFullScreen());
  ASSERT_TRUE(QFile::exists(shot));
  EXPECT_FALSE(window->IsBusy());
  Key(Qt::Key_F11);
  EXPECT_FALSE(window->isFullScreen());
}

// ---- hints and texts ----

// A button's hint is its text in the user's language; the pointer shows it
// with the keys that do the same.
TEST(Hints, FollowTheLocaleAndNameTheKeys) {
  const struct {
    const char* name;
    const char16_t* english;
    const char16_t* japanese;
    // An empty keys entry means the hint is the bare text, with no parentheses.
    const char* keys;  // empty: no key does what the control does
  } hints[] = {
      {"TraBtn1", u"Open", u"開く", "Ctrl+O"},
      {"TraBtn2", u"Reset Position", u"カメラ位置リセット", "Home, 0"},
      {"TraBtn4", u"Snapshot", u"スナップショット", "Ctrl+S"},
      {"TraBtnL", u"Back", u"前へ", "PgUp, B"},
      {"TraBtnR", u"Next", u"次へ", "PgDown, N"},
      {"TraMediaStart1", u"Play/Pause", u"再生/停止", "Space"},
      {"TraMediaBWard1", u"Backword 10s", u"10秒戻し", "J, Ctrl+Left"},
      {"TraMediaFWard1", u"Forward 30s", u"30秒送り", "L, Ctrl+Right"},
      {"TraMediaSound1", u"Volume", u"音量", ""},
      {"TraMediaTrack1", u"", u"", ""},
  };
  TFakeDialogs dialogs;
  QStringList addresses;
  for (const bool japanese : {false, true}) {
    // The default locale is set only around the window's construction, so the window takes its
    // language when it is built.
    QLocale::setDefault(japanese ? QLocale(QLocale::Japanese, QLocale::Japan) : QLocale::c());
    TFrmMain window{QStringList()};
    QLocale::setDefault(QLocale::c());
    for (const auto& hint : hints) {
      SCOPED_TRACE(std::string(hint.name) + (japanese ? " in Japanese" : " in English"));
      const QString text = QString::fromUtf16(japanese ? hint.japanese : hint.english);
      const auto* control = window.findChild<TTraBtnBase*>(hint.name);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->toolTip(), text);
      // Under Japanese, Qt's catalogue writes Left and Right as arrows, so the expected key names
      // are rewritten the same way.
      QString keys = QString::fromLatin1(hint.keys);
      // Qt's own Japanese catalogue names the arrow keys.
      if (japanese)
        keys.replace(QStringLiteral("Left"), QStringLiteral("←")).replace(QStringLiteral("Right"), QStringLiteral("→"));
      // The hint shown to the pointer is the text, followed by the keys in parentheses when there
      // are any.
      EXPECT_EQ(control->ShownHint(), keys.isEmpty() ? text : text + " (" + keys + ")");
    }
    // Collects the address label for each language, for the comparison after the loop.
    addresses << window.findChild<TLabel*>("LbURL")->Text();
    if (japanese) continue;
    // The pointer's hint is the one with the keys.
    window.show();
    auto* open = window.findChild<QWidget*>("TraBtn1");
    // Only in the English pass: a tool-tip event on the Open button must show the hint with its
    // keys.
    QHelpEvent help(QEvent::ToolTip, QPoint(30, 30), open->mapToGlobal(QPoint(30, 30)));
    QCoreApplication::sendEvent(open, &help);
    EXPECT_EQ(QToolTip::text(), "Open (Ctrl+O)");
    QToolTip::hideText();
  }
  EXPECT_TRUE(addresses[0].startsWith("https://"));
  EXPECT_NE(addresses[0], addresses[1]) << "each language has its own page";
  // Puts the C locale's texts back so that later tests see English.
  LoadTranslations(QLocale::c());
}

TEST(Translations, EachCatalogueIsBuiltInAndOtherLanguagesShowEnglish) {
  for (const char* code : {"en", "ja"}) EXPECT_TRUE(QFile::exists(TranslationFile(code))) << code;
  // LoadTranslations returns true when a catalogue exists for the language, and it also loads Qt's
  // own texts.
  ASSERT_TRUE(LoadTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));
  EXPECT_EQ(QCoreApplication::translate("TFrmMain", "Open"), QString::fromUtf16(u"開く"));
  // The messages and the save dialog's title too; a name with a marker in it stays whole.
  EXPECT_EQ(CantOpenText("/pano/room %1.JPG"), QString::fromUtf16(u"Orbel は「room %1.JPG」を開けません。"));
  EXPECT_EQ(QCoreApplication::translate("TFrmMain", "Save Snapshot"), QString::fromUtf16(u"スナップショットを保存"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf16(u"キャンセル"))
      << "Qt's own buttons too";
  // German has no catalogue, so it returns false, and both the window's texts and Qt's fall back
  // to the source strings.
  EXPECT_FALSE(LoadTranslations(QLocale(QLocale::German, QLocale::Germany)));
  EXPECT_EQ(QCoreApplication::translate("TFrmMain", "Open"), "Open") << "German falls back to the English texts";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
  EXPECT_TRUE(LoadTranslations(QLocale(QLocale::English, QLocale::UnitedKingdom)));
  EXPECT_EQ(QCoreApplication::translate("TFrmMain", "Reset Position"), "Reset Position");
  LoadTranslations(QLocale::c());
}

// ---- P, F and R ----

TEST_F(KeyTest, PTurnsToTheLittlePlanetAndBackAndTheWheelSetsItsFieldOfView) {
  // P starts an animated change to the little-planet view and sets the notice.
  Key(Qt::Key_P);
  EXPECT_EQ(window->Notice(), "Little planet");
  EXPECT_TRUE(window->ViewAnimation().IsRunning());
  now += 500 * kMs;
  // Half way through the animation, the frame step asks for another frame. The pitch is at -45,
  // and the lens has already left the camera lens.
  EXPECT_TRUE(FrameStep()) << "asks for the next frame";
  EXPECT_FLOAT_EQ(Rig().Pitch(), -45);
  EXPECT_FALSE(Rig().Lens.IsCamera());
  EXPECT_FALSE(viewport->grabFramebuffer().isNull());  // the half-way view draws
  now += 600 * kMs;
  // By 1100 ms the animation has arrived; the frame step asks for no more frames and the lens is
  // the centred stereographic 270.
  EXPECT_FALSE(FrameStep()) << "arrived: no more frames";
  EXPECT_EQ(Rig().Lens, TLens::Centred(TProjection::Stereographic, 270));

  // In this view the wheel changes the stereographic field instead of the sphere: backwards widens
  // it up to 300, forwards narrows it down to 60. Thirty notches are more than either direction
  // needs.
  for (int i = 0; i < 30; ++i) Wheel(-120);
  EXPECT_EQ(Rig().Lens.Fov[TLens::KindOf(TProjection::Stereographic)], 300) << "the widest";
  for (int i = 0; i < 30; ++i) Wheel(120);
  EXPECT_EQ(Rig().Lens.Fov[TLens::KindOf(TProjection::Stereographic)], 60) << "the narrowest";
  EXPECT_EQ(Rig().Size(), 8) << "the wheel leaves the sphere alone";

  // A second P animates back to the view saved before the first one.
  Key(Qt::Key_P);
  EXPECT_EQ(window->Notice(), "The view you had");
  now += 1'000 * kMs;
  FrameStep();
  EXPECT_TRUE(Rig().Lens.IsCamera());
  EXPECT_EQ(Rig().Pitch(), 0);
}

TEST_F(KeyTest, APressADragAnOpenOrResetStopTheTurn) {
  Key(Qt::Key_F);
  now += 300 * kMs;
  FrameStep();
  const TLens partWay = Rig().Lens;
  // A mouse press stops the animation where it is, and later frame steps ask for no more frames.
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 150));
  EXPECT_FALSE(window->ViewAnimation().IsRunning());
  now += 300 * kMs;
  EXPECT_FALSE(FrameStep());
  EXPECT_EQ(Rig().Lens, partWay) << "stopped where it was";
  QTest::mouseMove(viewport, QPoint(280, 150));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(280, 150));
  // A horizontal drag turns the view but leaves the part-way lens as it was.
  EXPECT_EQ(Rig().Lens, partWay) << "and the drag turns that view";

  Key(Qt::Key_P);
  now += 300 * kMs;
  FrameStep();
  // An open stops a running animation at once and shows the plain reset view.
  window->TextureOpen(Picture("a.png"), true);
  EXPECT_FALSE(window->ViewAnimation().IsRunning());
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_TRUE(Rig().Lens.IsCamera()) << "an open shows today's reset view";
  EXPECT_EQ(Rig().Pitch(), 0);

  Key(Qt::Key_P);
  now += 300 * kMs;
  FrameStep();
  // A reset also stops the animation, and it takes effect at once without animating.
  Key(Qt::Key_Home);
  EXPECT_FALSE(window->ViewAnimation().IsRunning());
  EXPECT_TRUE(Rig().Lens.IsCamera()) << "reset is instant";
  EXPECT_EQ(Rig().Size(), 8);
  Key(Qt::Key_P);
  // After a reset, P starts the little-planet change again instead of going back.
  EXPECT_EQ(window->Notice(), "Little planet") << "after a reset P starts afresh";
}

TEST_F(KeyTest, RTogglesAutoRotateWhichTurnsAfterFiveQuietSeconds) {
  EXPECT_FALSE(window->AutoRotate().IsOn());
  Key(Qt::Key_R);
  EXPECT_TRUE(window->AutoRotate().IsOn());
  EXPECT_TRUE(window->Notice().startsWith("Auto-rotate on"));
  // After six quiet seconds the turn has run for one second, so it starts after five, and the yaw
  // equals one second at kDegreesPerSecond.
  now += 6'000 * kMs;
  EXPECT_TRUE(window->AutoRotate().Advance(Rig()));
  EXPECT_NEAR(Rig().Yaw(), TAutoRotate::kDegreesPerSecond, 1e-3);
  // Any key counts as input: auto-rotate stops turning but stays on.
  Key(Qt::Key_Left);  // any key is input
  EXPECT_FALSE(window->AutoRotate().IsTurning());
  Key(Qt::Key_R);
  EXPECT_FALSE(window->AutoRotate().IsOn());
  EXPECT_EQ(window->Notice(), "Auto-rotate off");
}
