/*
 * Turns wheel deltas into notches, steps the zoom between sphere size and field of view, and turns
 * the view at a steady rate while arrow keys are held. TKeyTurn keeps a bitmask of held directions
 * and the time of its last step. Press starts the clock for the first key. Advance turns by the
 * time since then. Release turns up to the moment of release before it drops the key.
 */
#include "uViewMotion.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

int TWheelNotches::Add(int delta) {
  // A delta of a full notch counts as one notch and throws away any partial sum.
  if (std::abs(delta) >= kNotch) {
    FPending = 0;
    return delta > 0 ? 1 : -1;
  }
  // A turn the other way starts afresh, so reversing answers at once.
  if ((FPending > 0 && delta < 0) || (FPending < 0 && delta > 0)) FPending = 0;
  // Partial deltas add up: 50, 50, 50 gives 0, 0, then 1 with 30 left over.
  FPending += delta;
  if (std::abs(FPending) < kNotch) return 0;
  const int notch = FPending > 0 ? 1 : -1;
  FPending -= notch * kNotch;
  return notch;
}

void ResetFieldOfView(TCamera& camera) { camera.AngleOfView = kWideAngle; }

void FineZoom(TSceneRig& rig, int notch) {
  float& angle = rig.Camera1.AngleOfView;
  if (notch > 0) {
    // Zooming in grows the sphere until its size reaches 1024, then divides the angle by 1.25 down
    // to 10 degrees.
    if (rig.Size() < 1024)
      WheelSphere(rig.Mesh1, 1);
    else
      angle = std::max(kNarrowAngle, angle / kAngleStep);
  } else if (notch < 0) {
    // Zooming out widens the angle back to 45 degrees before the sphere shrinks.
    if (angle < kWideAngle)
      angle = std::min(kWideAngle, angle * kAngleStep);
    else
      WheelSphere(rig.Mesh1, -1);
  }
}

TKeyTurn::TKeyTurn()
    : Now([] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
      }) {}

unsigned TKeyTurn::Bit(TKeyAction direction) {
  switch (direction) {
    case TKeyAction::TurnLeft:
      return 1;
    case TKeyAction::TurnRight:
      return 2;
    case TKeyAction::TurnUp:
      return 4;
    case TKeyAction::TurnDown:
      return 8;
    default:
      return 0;
  }
}

void TKeyTurn::Press(TKeyAction direction, bool again) {
  // Only the first key of a chord sets the clock. A fresh press is back-dated by one frame, so a
  // tap released before any Advance still turns that much.
  if (!FHeld) FLast = Now() - (again ? 0 : kFirstStepNs);
  FHeld |= Bit(direction);
}

void TKeyTurn::Release(TKeyAction direction, TSceneRig& rig) {
  if (!Holds(direction)) return;
  // Turning before the bit is cleared counts the time the key was held, up to its release.
  Advance(rig);
  FHeld &= ~Bit(direction);
}

bool TKeyTurn::Advance(TSceneRig& rig) {
  if (!FHeld) return false;
  const int64_t now = Now();
  // A clock that went backwards gives a zero step, and no turn.
  const int64_t step = std::clamp<int64_t>(now - FLast, 0, kMaxStepNs);
  FLast = now;
  // Opposite keys cancel: left and right together give 0.
  const int across = int(Holds(TKeyAction::TurnRight)) - int(Holds(TKeyAction::TurnLeft));
  const int up = int(Holds(TKeyAction::TurnUp)) - int(Holds(TKeyAction::TurnDown));
  if (step == 0 || (across == 0 && up == 0)) return false;
  // For example, at a 45 degree angle a 16.67 ms step turns 90 × 1 × 0.01667 = 1.5 degrees; at
  // 22.5 degrees it turns 0.75.
  const double degrees = kDegreesPerSecond * rig.Camera1.AngleOfView / kWideAngle * static_cast<double>(step) / 1e9;
  rig.DummyY.RotationAngle.Y = static_cast<float>(rig.DummyY.RotationAngle.Y + across * degrees);
  rig.DummyX.RotationAngle.X =
      static_cast<float>(std::clamp(rig.DummyX.RotationAngle.X + up * degrees, -90.0, 90.0));
  return true;
}
