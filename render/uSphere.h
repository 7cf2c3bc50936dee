#pragma once
// The panorama sphere's mesh and the camera rig that orbits it, as plain data
// with no GL: the window, the renderer and the tests share it.
//
// World frame: x right of the initial view, y down, z forward. Angles in degrees.

#include "uLens.h"
#include "uPanoMetadata.h"

#include <QMatrix4x4>
#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

struct TSphereVertex {
  float X, Y, Z;  // on the unit sphere, spanning -1 .. 1
  float U, V;     // u across, v down the picture
};

struct TSphereMesh {
  static constexpr int kSteps = 128;
  static constexpr int kRow = kSteps + 1;

  std::vector<TSphereVertex> Vertices;
  std::vector<uint16_t> Indices;
};

// Fills the mesh: 129 x 129 vertices from the top pole down, triangles that
// run clockwise seen from inside. Columns 0 and 128 meet at the seam with
// u = 1 and u = 0, so the texture never wraps.
void BuildSphere(TSphereMesh& mesh);

struct TPoint3D {
  float X = 0, Y = 0, Z = 0;
};

// How the camera that took the picture was tilted: the sphere is turned by
// it so that the world's horizon lies level, at pitch 0. Pitch is the
// picture centre's angle above the horizon; as the roll grows the horizon
// turns counterclockwise in the picture. Roll is undone first, then pitch.
struct TPose {
  float Pitch = 0, Roll = 0;
};

struct TMesh3D {
  float Width = 8, Height = 8, Depth = 8;  // the sphere's diameter S
  TPoint3D RotationAngle{180, 0, 0};
  TPose Pose;  // applied after RotationAngle, in the world frame
  TSphereMesh Data;
};

struct TDummy {
  TPoint3D RotationAngle;
};

struct TCamera {
  TPoint3D Position{0, 0, -5};
  float AngleOfView = 45;  // vertical
  float NearPlane = 1;
  float FarPlane = 1000;
};

// A point or direction in the world, in double for the offline ray caster.
struct TVector3D {
  double X = 0, Y = 0, Z = 0;
};

// The camera's frame in the world: its axes (unit, right-handed with y down)
// and its eye point.
struct TCameraFrame {
  TVector3D Right, Down, Forward, Eye;
};

// Sphere, yaw pivot, pitch pivot (child of the yaw pivot) and the camera
// (child of the pitch pivot).
struct TSceneRig {
  TMesh3D Mesh1;
  TDummy DummyY;
  TDummy DummyX;
  TCamera Camera1;
  TLens Lens;  // the camera alone unless a projection from the centre is chosen

  float Size() const { return Mesh1.Depth; }
  float Yaw() const { return DummyY.RotationAngle.Y; }
  float Pitch() const { return DummyX.RotationAngle.X; }

  // Where the camera is and where it looks, after the yaw and the pitch.
  TCameraFrame CameraFrame() const;
  // Clip-space transform of the sphere's data for a viewport of this aspect (width / height).
  QMatrix4x4 ModelViewProjection(float aspect) const;
  // The sphere's data (as BuildSphere made it) to the world at the mesh's
  // size, turn and pose; and a world direction back to the data's: the GL
  // drawing and an offline ray caster share them.
  QMatrix4x4 Model() const;
  TVector3D DataDirection(const TVector3D& world) const;
};

// Sign conventions of the rig, which the start view below follows: at yaw 0
// the view looks at the picture's centre (u = 0.5); a positive yaw turns the
// view right, towards larger u (yaw 90 faces u = 0.75), which is a larger
// compass heading; a positive pitch looks up. So yaw = heading difference.
//
// Where a file's metadata says the view starts: a yaw relative to the
// picture's centre, a pitch above the (levelled) horizon, the pose that
// levels the sphere, and a horizontal field of view when tagged.
struct TStartView {
  float Yaw = 0, Pitch = 0;
  TPose Pose;
  std::optional<double> HorizontalFov;  // degrees, 0 < fov < 180
};

// Initial heading - pose heading (the initial heading is the pose heading
// when absent), the initial pitch, the pose; numbers that are not finite
// count as absent. A part of a panorama with neither initial heading nor
// pitch starts facing the part's centre instead.
TStartView StartViewOf(const TPanoMetadata& metadata);

// The vertical angle that shows horizontalFov degrees across a viewport of
// this aspect (width / height).
double VerticalAngleOf(double horizontalFov, double aspect);
// And back: the horizontal angle a vertical one shows.
double HorizontalAngleOf(double verticalFov, double aspect);

// Applies a start view to a rig that ResetPosition and the camera's own
// angle have just reset: the pose, the yaw and the pitch. A tagged field of
// view is seen from the sphere's centre: the size becomes the largest and the
// camera's angle the tagged one within [narrowest, widest].
void ApplyStartView(TSceneRig& rig, const TStartView& start, float aspect, float narrowest, float widest);

// Size 8, pitch 0, yaw 0; the camera and the texture stay as they are.
void ResetPosition(TMesh3D& mesh, TDummy& dummyX, TDummy& dummyY);

// One wheel notch: away from the user (delta > 0) doubles the size up to
// 1024, anything else halves it down to 8.
void WheelSphere(TMesh3D& mesh, int wheelDelta);

// The drag that turns the rig: one logical pixel turns the view by one degree.
struct TDragState {
  bool MouseOn = false;
  QPointF MousePos;  // pointer at the press
  QPointF DummyRot;  // X = pitch, Y = yaw at the press

  void MouseDown(const TSceneRig& rig, float x, float y);
  void MouseMove(TSceneRig& rig, float x, float y) const;
  void MouseUp(TSceneRig& rig, float x, float y);
};
