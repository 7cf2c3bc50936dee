// The little planet and fisheye turns (P, F), their animation on a steady
// clock, and auto-rotate (R), on a fake clock; the keys are in tKeys.cpp.
#include "uViewAnimation.h"

#include <gtest/gtest.h>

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
