#pragma once
// How the view maps the sphere onto the window: the rig's own camera (a
// perspective view from where the camera sits, the view of every window and
// render by default), or one of three projections seen from the sphere's
// centre, or a blend of them while the view turns from one to another.
// Plain data and arithmetic, no GL.
//
// With theta the angle between the view direction and a ray, a pixel r
// pixels from the window's centre shows the ray with
//   rectilinear:   r = f tan(theta)
//   stereographic: r = 2f tan(theta / 2)
//   fisheye:       r = f theta  (equidistant)
// where f makes the horizontal field of view span the window's width.

#include <QSize>
#include <QVector3D>
#include <QVector4D>

#include <QGenericMatrix>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct TSceneRig;

enum class TProjection : uint8_t { Rectilinear, Stereographic, Fisheye };

// What each projection allows and starts with, one row per projection.
struct TProjectionInfo {
  TProjection Projection;
  std::string_view Name;  // as the command line spells it
  float MinFov, MaxFov;   // horizontal degrees across the window
  float DefaultFov;
};

const TProjectionInfo& ProjectionInfo(TProjection projection);
std::optional<TProjection> ProjectionNamed(std::string_view name);

// The lens as weights of four ways to draw: the rig's camera, then the three
// projections from the centre in the order of TProjection. The weights sum to
// 1; a blend of two lenses is a lens.
struct TLens {
  static constexpr int kCamera = 0;
  static constexpr int kKinds = 4;
  static constexpr int KindOf(TProjection projection) { return static_cast<int>(projection) + 1; }

  std::array<float, kKinds> Weight{1, 0, 0, 0};
  std::array<float, kKinds> Fov{0, 90, 180, 180};  // horizontal degrees; the camera keeps its own angle

  // One projection from the centre, its field of view held to its range.
  static TLens Centred(TProjection projection, float fov);
  // Today's view: the camera alone, drawn as the sphere's mesh.
  bool IsCamera() const { return Weight[kCamera] == 1; }
  // The projection that weighs most; the camera counts as rectilinear.
  TProjection Main() const;
  // Narrows (factor < 1) or widens every projection from the centre, each within its range.
  void ScaleFov(float factor);

  bool operator==(const TLens&) const = default;
};

// a at t = 0, b at t = 1; a field of view that only one side uses is that side's.
TLens Blend(const TLens& a, const TLens& b, float t);

// The pixel's ray as the per-pixel pass computes it: for a pixel at (x, y)
// device pixels right of and below the window's centre, r its distance,
//   theta = sum of Weight[k] * angle_k(r / Focal[k])
//   ray   = Turn * (sin(theta) x / r, sin(theta) y / r, cos(theta))
// from Eye; where it meets the sphere (radius 1) is a direction of the
// sphere's data, which gives the picture's u, v as the mesh carries them.
struct TRayPass {
  QMatrix3x3 Turn;    // the camera's right, down, forward to the sphere data's frame
  QVector3D Eye;      // in the data's frame, the sphere's radius as the unit
  QVector4D Weight;   // of the camera, rectilinear, stereographic, fisheye
  QVector4D Focal;    // f of each, in device pixels (1 where unused)
};

TRayPass RayPassOf(const TSceneRig& rig, const QSize& pixels);

// The focal length that spans widthPixels with a horizontal field of view of fov degrees.
double FocalOf(TProjection projection, double fov, double widthPixels);
