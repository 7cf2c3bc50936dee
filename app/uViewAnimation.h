#pragma once
// The view's animated turns and its slow turn on its own: the little planet
// and the fisheye view that P and F turn to and back from, and auto-rotate.
// Plain data and arithmetic on the rig, driven by a steady clock that tests
// replace; no widgets.

#include "uSphere.h"

#include <cstdint>
#include <functional>
#include <optional>

// Nanoseconds of a steady clock.
int64_t SteadyNowNs();

// What an animation moves: where the view looks, the camera's place and
// angle, and the lens.
struct TViewPose {
  float Yaw = 0, Pitch = 0, Size = 8, Angle = 45;
  TLens Lens;

  static TViewPose Of(const TSceneRig& rig);
  void ApplyTo(TSceneRig& rig) const;
};

// from at t = 0, to at t = 1; the yaw goes the shorter way round.
TViewPose Between(const TViewPose& from, const TViewPose& to, float t);

// Slow at both ends: 0 -> 0, 0.5 -> 0.5, 1 -> 1.
float Ease(float t);

// An eased turn from the rig's view to another, over kDurationNs of the clock
// however often it is advanced.
class TViewAnimation {
 public:
  static constexpr int64_t kDurationNs = 1'000'000'000;

  std::function<int64_t()> Now = SteadyNowNs;

  void Start(const TSceneRig& rig, const TViewPose& to);
  // Leaves the view where it is.
  void Stop() { FRunning = false; }
  bool IsRunning() const { return FRunning; }
  const TViewPose& Target() const { return FTo; }
  // Puts the rig where the turn is now; true while it has further to go.
  bool Advance(TSceneRig& rig);

 private:
  TViewPose FFrom, FTo;
  int64_t FStart = 0;
  bool FRunning = false;
};

// The views P and F turn to, and the view they turn back to.
class TSpecialViews {
 public:
  enum class TMode : uint8_t { None, LittlePlanet, Fisheye };
  static constexpr float kPlanetFov = 270;
  static constexpr float kFisheyeFov = 180;

  // The view the key of mode turns to from the rig's (animating is
  // whether a turn is under way): the mode's view, or, pressed again, the
  // view the user had before.
  TViewPose Toggle(TMode mode, const TSceneRig& rig, bool animating);
  TMode Mode() const { return FMode; }
  // Reset and opens: today's view again, nothing to go back to.
  void Clear();

 private:
  TMode FMode = TMode::None;
  std::optional<TViewPose> FSaved;
};

// Turns the view slowly once there has been no input for a while; off at
// start. Costs nothing while off: the window asks when it is next due.
class TAutoRotate {
 public:
  static constexpr double kDegreesPerSecond = 3;
  static constexpr int64_t kIdleNs = 5'000'000'000;
  static constexpr int64_t kMaxStepNs = 1'000'000'000;  // a stall does not make the view jump

  std::function<int64_t()> Now = SteadyNowNs;

  void Toggle();
  bool IsOn() const { return FOn; }
  // Any input: the turn stops and the wait starts again.
  void Input();
  // The direction of a drag that turned the yaw by this much (a drag that turned nothing keeps it).
  void Dragged(float yawChange);
  bool IsTurning() const;
  // Turns the rig by the time since its last step, once the wait is over;
  // true when it turned.
  bool Advance(TSceneRig& rig);
  // Nanoseconds until the turn should next move the view by about
  // degreesPerStep; -1 while off.
  int64_t NextDueNs(double degreesPerStep) const;

 private:
  bool FOn = false;
  int FDirection = 1;  // of the yaw: the view turns right until a drag says otherwise
  int64_t FLastInput = 0;
  int64_t FLastStep = 0;
};
