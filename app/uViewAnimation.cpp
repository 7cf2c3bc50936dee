#include "uViewAnimation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

int64_t SteadyNowNs() {
  return static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

TViewPose TViewPose::Of(const TSceneRig& rig) {
  return {rig.Yaw(), rig.Pitch(), rig.Size(), rig.Camera1.AngleOfView, rig.Lens};
}

void TViewPose::ApplyTo(TSceneRig& rig) const {
  rig.DummyY.RotationAngle.Y = Yaw;
  rig.DummyX.RotationAngle.X = std::clamp(Pitch, -90.0f, 90.0f);
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = Size;
  rig.Camera1.AngleOfView = Angle;
  rig.Lens = Lens;
}

float Ease(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
}

TViewPose Between(const TViewPose& from, const TViewPose& to, float t) {
  if (t >= 1) return to;
  // The yaw is never wrapped: the turn takes the nearer of to's headings.
  const float toYaw = from.Yaw + static_cast<float>(std::remainder(to.Yaw - from.Yaw, 360.0));
  TViewPose pose;
  pose.Yaw = from.Yaw + (toYaw - from.Yaw) * t;
  pose.Pitch = from.Pitch + (to.Pitch - from.Pitch) * t;
  // The camera's distance from the centre goes evenly, not the sphere's size.
  pose.Size = 1 / (1 / from.Size + (1 / to.Size - 1 / from.Size) * t);
  pose.Angle = from.Angle + (to.Angle - from.Angle) * t;
  pose.Lens = Blend(from.Lens, to.Lens, t);
  return pose;
}

void TViewAnimation::Start(const TSceneRig& rig, const TViewPose& to) {
  FFrom = TViewPose::Of(rig);
  FTo = to;
  // Arrives at the heading it set out for, not a turn away: the yaw stays as near as the view was.
  FTo.Yaw = FFrom.Yaw + static_cast<float>(std::remainder(to.Yaw - FFrom.Yaw, 360.0));
  FStart = Now();
  FRunning = true;
}

bool TViewAnimation::Advance(TSceneRig& rig) {
  if (!FRunning) return false;
  const double t = static_cast<double>(Now() - FStart) / kDurationNs;
  Between(FFrom, FTo, Ease(static_cast<float>(t))).ApplyTo(rig);
  FRunning = t < 1;
  return FRunning;
}

TViewPose TSpecialViews::Toggle(TMode mode, const TSceneRig& rig, bool animating) {
  if (mode == FMode && FSaved) {
    FMode = TMode::None;
    return *FSaved;  // kept until the turn back is over: a key meanwhile still goes back to it
  }
  // A turn back under way still heads for the saved view; otherwise the view now is the one to return to.
  if (FMode == TMode::None && (!FSaved || !animating)) FSaved = TViewPose::Of(rig);
  TViewPose target = TViewPose::Of(rig);
  if (mode == TMode::LittlePlanet) {
    target.Pitch = -90;
    target.Lens = TLens::Centred(TProjection::Stereographic, kPlanetFov);
  } else {
    // Where the user looks, or looked before the planet.
    if (FMode == TMode::LittlePlanet) {
      target.Yaw = FSaved->Yaw;
      target.Pitch = FSaved->Pitch;
    }
    target.Lens = TLens::Centred(TProjection::Fisheye, kFisheyeFov);
  }
  FMode = mode;
  return target;
}

void TSpecialViews::Clear() {
  FMode = TMode::None;
  FSaved.reset();
}

void TAutoRotate::Toggle() {
  FOn = !FOn;
  Input();
}

void TAutoRotate::Input() { FLastInput = Now(); }

void TAutoRotate::Dragged(float yawChange) {
  if (yawChange != 0) FDirection = yawChange > 0 ? 1 : -1;
}

bool TAutoRotate::IsTurning() const { return FOn && Now() - FLastInput >= kIdleNs; }

bool TAutoRotate::Advance(TSceneRig& rig) {
  if (!IsTurning()) return false;
  const int64_t now = Now();
  // The first step counts from the end of the wait.
  const int64_t from = std::max(FLastStep, FLastInput + kIdleNs);
  const int64_t step = std::clamp<int64_t>(now - from, 0, kMaxStepNs);
  FLastStep = now;
  if (step == 0) return false;
  rig.DummyY.RotationAngle.Y =
      static_cast<float>(rig.DummyY.RotationAngle.Y + FDirection * kDegreesPerSecond * static_cast<double>(step) / 1e9);
  return true;
}

int64_t TAutoRotate::NextDueNs(double degreesPerStep) const {
  if (!FOn) return -1;
  const int64_t wait = FLastInput + kIdleNs - Now();
  if (wait > 0) return wait;
  return static_cast<int64_t>(std::max(degreesPerStep, 0.0) / kDegreesPerSecond * 1e9);
}
