// The little planet and fisheye turns (P, F), their animation on a steady
// clock, and auto-rotate (R): the arithmetic on a fake clock, then the keys
// in the window.
#include "uFakeDialogs.h"
#include "uFrmMain.h"
#include "uViewAnimation.h"
#include "uViewport3D.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int64_t kMs = 1'000'000;  // nanoseconds

TSceneRig Looking(float yaw, float pitch, float size = 8) {
  TSceneRig rig;
  rig.DummyY.RotationAngle.Y = yaw;
  rig.DummyX.RotationAngle.X = pitch;
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = size;
  return rig;
}

}  // namespace

TEST(ViewAnimation, EasesAlongTheClockAndArrivesExactly) {
  EXPECT_EQ(Ease(0), 0);
  EXPECT_EQ(Ease(0.5f), 0.5f);
  EXPECT_EQ(Ease(1), 1);
  EXPECT_LT(Ease(0.1f), 0.1f) << "slow at the start";
  EXPECT_GT(Ease(0.9f), 0.9f) << "and at the end";

  for (int64_t frameMs : {7, 16, 40, 300}) {
    TSceneRig rig = Looking(350, 10);
    TViewAnimation animation;
    int64_t now = 0;
    animation.Now = [&] { return now; };
    TViewPose to{10, -90, 8, 45, TLens::Centred(TProjection::Stereographic, 270)};
    animation.Start(rig, to);
    // Half-way: half the turn, the shorter way round through 0, and half the lens.
    now = 500 * kMs;
    EXPECT_TRUE(animation.Advance(rig));
    EXPECT_FLOAT_EQ(rig.Yaw(), 360) << frameMs;
    EXPECT_FLOAT_EQ(rig.Pitch(), -40) << frameMs;
    EXPECT_FLOAT_EQ(rig.Lens.Weight[TLens::kCamera], 0.5f) << frameMs;
    now = 0;
    animation.Start(rig, to);
    int frames = 0;
    while (animation.IsRunning()) {
      now += frameMs * kMs;
      animation.Advance(rig);
      ++frames;
    }
    EXPECT_EQ(frames, (TViewAnimation::kDurationNs / kMs + frameMs - 1) / frameMs) << frameMs;
    EXPECT_FLOAT_EQ(rig.Yaw(), 370) << "never a turn further than needed";
    EXPECT_EQ(rig.Pitch(), -90);
    EXPECT_EQ(rig.Lens, to.Lens);
  }
}

TEST(SpecialViews, PlanetAndFisheyeAndBackToTheViewYouHad) {
  TSceneRig rig = Looking(30, 20, 64);
  rig.Camera1.AngleOfView = 30;
  const TViewPose had = TViewPose::Of(rig);
  TSpecialViews views;
  using TMode = TSpecialViews::TMode;

  const TViewPose planet = views.Toggle(TMode::LittlePlanet, rig, false);
  EXPECT_EQ(planet.Yaw, 30);
  EXPECT_EQ(planet.Pitch, -90);
  EXPECT_EQ(planet.Lens, TLens::Centred(TProjection::Stereographic, 270));
  planet.ApplyTo(rig);
  rig.DummyY.RotationAngle.Y = 100;  // spun by a drag

  // F from the planet looks where the user looked before it.
  const TViewPose fisheye = views.Toggle(TMode::Fisheye, rig, false);
  EXPECT_EQ(fisheye.Yaw, 30);
  EXPECT_EQ(fisheye.Pitch, 20);
  EXPECT_EQ(fisheye.Lens, TLens::Centred(TProjection::Fisheye, 180));
  fisheye.ApplyTo(rig);

  const TViewPose back = views.Toggle(TMode::Fisheye, rig, false);
  EXPECT_EQ(views.Mode(), TMode::None);
  EXPECT_EQ(back.Yaw, had.Yaw);
  EXPECT_EQ(back.Size, 64);
  EXPECT_EQ(back.Angle, 30);
  EXPECT_TRUE(back.Lens.IsCamera());

  // P while the turn back is under way: the way back still leads to the same view.
  views.Toggle(TMode::LittlePlanet, rig, true);
  EXPECT_EQ(views.Toggle(TMode::LittlePlanet, rig, false).Yaw, had.Yaw);

  // F from today's view looks where the view looks now.
  rig = Looking(-45, 5);
  EXPECT_EQ(views.Toggle(TMode::Fisheye, rig, false).Pitch, 5);
  views.Clear();
  EXPECT_EQ(views.Mode(), TMode::None);
}

TEST(AutoRotate, WaitsFiveSecondsTurnsThreeDegreesASecondAndStopsAtInput) {
  TSceneRig rig;
  TAutoRotate rotate;
  int64_t now = 0;
  rotate.Now = [&] { return now; };
  EXPECT_EQ(rotate.NextDueNs(0.1), -1) << "off at start: nothing to schedule";
  now = 10'000 * kMs;
  EXPECT_FALSE(rotate.Advance(rig));

  rotate.Toggle();
  EXPECT_EQ(rotate.NextDueNs(0.1), TAutoRotate::kIdleNs);
  now += 4'000 * kMs;
  EXPECT_FALSE(rotate.Advance(rig));
  for (int i = 0; i < 30; ++i) {  // 3 s after the wait, in steps
    now += 100 * kMs;
    rotate.Advance(rig);
  }
  EXPECT_NEAR(rig.Yaw(), 2 * TAutoRotate::kDegreesPerSecond, 1e-3) << "turning right until a drag says otherwise";
  EXPECT_NEAR(rotate.NextDueNs(0.06), 20 * kMs, kMs) << "a step of 0.06 degrees at 3 a second";

  rotate.Input();
  now += 1'000 * kMs;
  EXPECT_FALSE(rotate.Advance(rig)) << "input stops it and the wait starts again";
  rotate.Dragged(-12);
  now += 10'000 * kMs;
  rotate.Advance(rig);
  EXPECT_NEAR(rig.Yaw(), 2 * TAutoRotate::kDegreesPerSecond - TAutoRotate::kDegreesPerSecond, 1e-3)
      << "a stall turns at most a second's worth, the way of the last drag";
  rotate.Toggle();
  EXPECT_FALSE(rotate.Advance(rig));
  EXPECT_EQ(rotate.NextDueNs(0.1), -1);
}

// ---- the keys in the window ----

namespace {

class ViewKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window->resize(640, 320);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    viewport = window->Viewport();
    window->ViewAnimation().Now = [this] { return now; };
    window->AutoRotate().Now = [this] { return now; };
    viewport->setFocus();
  }
  void Key(int key) { QTest::keyClick(viewport, Qt::Key(key)); }
  // What the viewport does before each frame, without the drawing.
  bool FrameStep() { return viewport->OnFrame(); }
  void Wheel(int delta) {
    QWheelEvent event(QPointF(300, 150), viewport->mapToGlobal(QPointF(300, 150)), {}, QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
  }
  TSceneRig& Rig() { return window->Rig(); }

  TFakeDialogs dialogs;
  int64_t now = 1'000'000 * kMs;
  std::unique_ptr<TFrmMain> window = std::make_unique<TFrmMain>(QStringList());
  TViewport3D* viewport = nullptr;
};

}  // namespace

TEST_F(ViewKeysTest, PTurnsToTheLittlePlanetAndBackAndTheWheelSetsItsFieldOfView) {
  Key(Qt::Key_P);
  EXPECT_EQ(window->Notice(), "Little planet");
  EXPECT_TRUE(window->ViewAnimation().IsRunning());
  now += 500 * kMs;
  EXPECT_TRUE(FrameStep()) << "asks for the next frame";
  EXPECT_FLOAT_EQ(Rig().Pitch(), -45);
  EXPECT_FALSE(Rig().Lens.IsCamera());
  EXPECT_FALSE(viewport->grabFramebuffer().isNull());  // the half-way view draws
  now += 600 * kMs;
  EXPECT_FALSE(FrameStep()) << "arrived: no more frames";
  EXPECT_EQ(Rig().Lens, TLens::Centred(TProjection::Stereographic, 270));

  for (int i = 0; i < 30; ++i) Wheel(-120);
  EXPECT_EQ(Rig().Lens.Fov[TLens::KindOf(TProjection::Stereographic)], 300) << "the widest";
  for (int i = 0; i < 30; ++i) Wheel(120);
  EXPECT_EQ(Rig().Lens.Fov[TLens::KindOf(TProjection::Stereographic)], 60) << "the narrowest";
  EXPECT_EQ(Rig().Size(), 8) << "the wheel leaves the sphere alone";

  Key(Qt::Key_P);
  EXPECT_EQ(window->Notice(), "The view you had");
  now += 1'000 * kMs;
  FrameStep();
  EXPECT_TRUE(Rig().Lens.IsCamera());
  EXPECT_EQ(Rig().Pitch(), 0);
}

TEST_F(ViewKeysTest, APressADragAnOpenOrResetStopTheTurn) {
  Key(Qt::Key_F);
  now += 300 * kMs;
  FrameStep();
  const TLens partWay = Rig().Lens;
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 150));
  EXPECT_FALSE(window->ViewAnimation().IsRunning());
  now += 300 * kMs;
  EXPECT_FALSE(FrameStep());
  EXPECT_EQ(Rig().Lens, partWay) << "stopped where it was";
  QTest::mouseMove(viewport, QPoint(280, 150));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(280, 150));
  EXPECT_EQ(Rig().Lens, partWay) << "and the drag turns that view";

  Key(Qt::Key_P);
  now += 300 * kMs;
  FrameStep();
  QImage picture(64, 32, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QTemporaryDir folder;
  ASSERT_TRUE(picture.save(folder.filePath("a.png")));
  window->TextureOpen(folder.filePath("a.png"), true);
  EXPECT_FALSE(window->ViewAnimation().IsRunning());
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_TRUE(Rig().Lens.IsCamera()) << "an open shows today's reset view";
  EXPECT_EQ(Rig().Pitch(), 0);

  Key(Qt::Key_P);
  now += 300 * kMs;
  FrameStep();
  Key(Qt::Key_Home);
  EXPECT_FALSE(window->ViewAnimation().IsRunning());
  EXPECT_TRUE(Rig().Lens.IsCamera()) << "reset is instant";
  EXPECT_EQ(Rig().Size(), 8);
  Key(Qt::Key_P);
  EXPECT_EQ(window->Notice(), "Little planet") << "after a reset P starts afresh";
}

TEST_F(ViewKeysTest, RTogglesAutoRotateWhichTurnsAfterFiveQuietSeconds) {
  EXPECT_FALSE(window->AutoRotate().IsOn());
  Key(Qt::Key_R);
  EXPECT_TRUE(window->AutoRotate().IsOn());
  EXPECT_TRUE(window->Notice().startsWith("Auto-rotate on"));
  now += 6'000 * kMs;
  EXPECT_TRUE(window->AutoRotate().Advance(Rig()));
  EXPECT_NEAR(Rig().Yaw(), TAutoRotate::kDegreesPerSecond, 1e-3);
  Key(Qt::Key_Left);  // any key is input
  EXPECT_FALSE(window->AutoRotate().IsTurning());
  Key(Qt::Key_R);
  EXPECT_FALSE(window->AutoRotate().IsOn());
  EXPECT_EQ(window->Notice(), "Auto-rotate off");
}
