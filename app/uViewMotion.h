#pragma once
// Ways to move the view beyond the drag and the wheel's sphere steps: wheel
// notches from high-resolution wheels and touchpads, the narrower field of
// view past the inside view, and the steady turn of held arrow keys. Plain
// data and arithmetic on the rig, no widgets.

#include "uKeyMap.h"
#include "uSphere.h"

#include <cstdint>
#include <functional>

// Gathers the small deltas of touchpads and free-spinning wheels into notches.
class TWheelNotches {
 public:
  static constexpr int kNotch = 120;  // one notch of a classic wheel

  // +1 for a notch away from the user, -1 toward, 0 while the deltas add up
  // to less. A delta of a notch or more is exactly one notch, as it always was.
  int Add(int delta);

 private:
  int FPending = 0;
};

// The field of view narrows only from the inside view (the largest sphere);
// the plain wheel never changes it.
constexpr float kWideAngle = 45;    // the camera's own
constexpr float kNarrowAngle = 10;  // enough to look at the details of an 8K picture
constexpr float kAngleStep = 1.25f;

void ResetFieldOfView(TCamera& camera);

// One Ctrl+wheel notch (+1 away from the user): the sphere's steps up to the
// inside view, then the field of view down to kNarrowAngle; back the same way.
void FineZoom(TSceneRig& rig, int notch);

// Turns the view while arrow keys are held, at a rate in degrees per second
// of the clock, however often Advance runs.
class TKeyTurn {
 public:
  static constexpr double kDegreesPerSecond = 90;  // at the wide angle; a narrower view turns slower
  static constexpr int64_t kFirstStepNs = 16'666'667;  // a tap turns as one 60 Hz frame
  // A stall longer than this (the program frozen) does not make the view jump;
  // a software renderer's slow frames still turn at the full rate.
  static constexpr int64_t kMaxStepNs = 1'000'000'000;

  TKeyTurn();

  // Nanoseconds of a steady clock; tests put a fake one here.
  std::function<int64_t()> Now;

  // again: the keyboard's auto-repeat, the key still down since its release
  // just before; the turn goes on from now, without a tap's first step.
  void Press(TKeyAction direction, bool again = false);
  // Turns up to the release, then lets go of the direction.
  void Release(TKeyAction direction, TSceneRig& rig);
  // Lets go of every key without turning (the keys' releases will go elsewhere).
  void ReleaseAll() { FHeld = 0; }
  bool IsTurning() const { return FHeld != 0; }

  // Turns the rig by the time since the last step; true when it turned.
  bool Advance(TSceneRig& rig);

 private:
  static unsigned Bit(TKeyAction direction);
  bool Holds(TKeyAction direction) const { return FHeld & Bit(direction); }

  unsigned FHeld = 0;
  int64_t FLast = 0;
};
