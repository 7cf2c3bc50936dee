/*
 * Holds each projection's name and field-of-view range, handles lenses as weights over the rig's
 * camera and three centred projections, blends two lenses, and turns a rig and window size into
 * the data the per-pixel ray pass reads.
 */
#include "uLens.h"

#include "uSphere.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace {

// ProjectionInfo indexes this table by the enum's value, so the rows must follow TProjection.
constexpr TProjectionInfo kProjections[] = {
    // projection                 name             min  max  default
    {TProjection::Rectilinear,   "rectilinear",   10,  120, 90},
    {TProjection::Stereographic, "stereographic", 60,  300, 180},
    {TProjection::Fisheye,       "fisheye",       60,  360, 180},
};

constexpr bool InProjectionOrder() {
  for (size_t i = 0; i < std::size(kProjections); ++i)
    if (static_cast<size_t>(kProjections[i].Projection) != i) return false;
  // Three projection rows plus the camera make the four lens kinds.
  return std::size(kProjections) == TLens::kKinds - 1;
}
static_assert(InProjectionOrder(), "one row per projection, in the order of TProjection");

}  // namespace

const TProjectionInfo& ProjectionInfo(TProjection projection) {
  return kProjections[static_cast<size_t>(projection)];
}

std::optional<TProjection> ProjectionNamed(std::string_view name) {
  for (const TProjectionInfo& info : kProjections)
    if (info.Name == name) return info.Projection;
  return std::nullopt;
}

TLens TLens::Centred(TProjection projection, float fov) {
  const TProjectionInfo& info = ProjectionInfo(projection);
  TLens lens;
  lens.Weight = {0, 0, 0, 0};
  // KindOf skips the camera's slot; the other Fov entries keep their defaults.
  lens.Weight[KindOf(projection)] = 1;
  lens.Fov[KindOf(projection)] = std::clamp(fov, info.MinFov, info.MaxFov);
  return lens;
}

TProjection TLens::Main() const {
  // Ties keep the lower index, so weights {0.5, 0, 0.5, 0} leave the camera as best and give
  // Rectilinear.
  int best = kCamera;
  for (int k = 1; k < kKinds; ++k)
    if (Weight[k] > Weight[best]) best = k;
  return best == kCamera ? TProjection::Rectilinear : static_cast<TProjection>(best - 1);
}

void TLens::ScaleFov(float factor) {
  for (int k = 1; k < kKinds; ++k) {
    // Fov[k] belongs to projection k - 1; the camera's Fov[0] is left alone.
    const TProjectionInfo& info = ProjectionInfo(static_cast<TProjection>(k - 1));
    Fov[k] = std::clamp(Fov[k] * factor, info.MinFov, info.MaxFov);
  }
}

TLens Blend(const TLens& a, const TLens& b, float t) {
  TLens lens;
  for (int k = 0; k < TLens::kKinds; ++k) {
    lens.Weight[k] = a.Weight[k] + (b.Weight[k] - a.Weight[k]) * t;
    // A field of view weighted on one side only is copied from that side, not swept from the other
    // side's unused value.
    lens.Fov[k] = a.Weight[k] == 0 ? b.Fov[k] : b.Weight[k] == 0 ? a.Fov[k] : a.Fov[k] + (b.Fov[k] - a.Fov[k]) * t;
  }
  // The ends are exact, so an animation that arrives draws as the lens it went to.
  if (t >= 1) return b;
  if (t <= 0) return a;
  return lens;
}

// For width 1000 and fov 180, stereographic gives 500 / (2 tan 45°) = 250 and fisheye 500 / (π/2)
// ≈ 318.3.
double FocalOf(TProjection projection, double fov, double widthPixels) {
  const double half = qDegreesToRadians(fov) / 2, across = widthPixels / 2;
  switch (projection) {
    case TProjection::Rectilinear:
      return across / std::tan(half);
    case TProjection::Stereographic:
      return across / (2 * std::tan(half / 2));
    case TProjection::Fisheye:
      return across / half;
  }
  // Reached for no value of the three projections.
  return 1;
}

TRayPass RayPassOf(const TSceneRig& rig, const QSize& pixels) {
  const TCameraFrame frame = rig.CameraFrame();
  // These become the columns of Turn: the camera's right, down and forward in the data's frame.
  const TVector3D axes[] = {rig.DataDirection(frame.Right), rig.DataDirection(frame.Down),
                            rig.DataDirection(frame.Forward)};
  TRayPass pass;
  for (int column = 0; column < 3; ++column) {
    pass.Turn(0, column) = static_cast<float>(axes[column].X);
    pass.Turn(1, column) = static_cast<float>(axes[column].Y);
    pass.Turn(2, column) = static_cast<float>(axes[column].Z);
  }
  const TLens& lens = rig.Lens;
  // The camera sits off the centre by its distance over the sphere's radius;
  // the projections from the centre pull it in by their weight.
  const double radius = std::max(1e-6, static_cast<double>(rig.Size()) / 2);
  // With size 8 and camera weight 1, a camera 5 units out sits 1.25 radii from the centre; lower
  // camera weight pulls it proportionally inward.
  const double toward = lens.Weight[TLens::kCamera] / radius;
  const TVector3D eye = rig.DataDirection({frame.Eye.X * toward, frame.Eye.Y * toward, frame.Eye.Z * toward});
  pass.Eye = QVector3D(static_cast<float>(eye.X), static_cast<float>(eye.Y), static_cast<float>(eye.Z));

  // A zero-sized window counts as one pixel, so no focal divides by zero.
  const double width = std::max(1, pixels.width()), height = std::max(1, pixels.height());
  const double cameraHalf = qDegreesToRadians(static_cast<double>(rig.Camera1.AngleOfView)) / 2;
  // The camera's focal spans the height with its vertical angle: 45 degrees over 600 pixels gives
  // 300 / tan 22.5° ≈ 724.3.
  std::array<float, TLens::kKinds> focal{static_cast<float>(height / 2 / std::tan(cameraHalf)), 1, 1, 1};
  for (int k = 1; k < TLens::kKinds; ++k)
    if (lens.Weight[k] != 0)
      focal[k] = static_cast<float>(FocalOf(static_cast<TProjection>(k - 1), lens.Fov[k], width));
  pass.Weight = QVector4D(lens.Weight[0], lens.Weight[1], lens.Weight[2], lens.Weight[3]);
  pass.Focal = QVector4D(focal[0], focal[1], focal[2], focal[3]);
  return pass;
}
