#include "uSphere.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

void BuildSphere(TSphereMesh& mesh) {
  constexpr int n = TSphereMesh::kSteps;
  constexpr int row = TSphereMesh::kRow;
  mesh.Vertices.resize(row * row);
  for (int i = 0; i <= n; ++i) {
    const double theta = i * std::numbers::pi / n;
    for (int k = 0; k <= n; ++k) {
      const double lambda = k * 2 * std::numbers::pi / n;
      mesh.Vertices[i * row + k] = {
          static_cast<float>(std::sin(theta) * std::sin(lambda)),
          static_cast<float>(std::cos(theta)),
          static_cast<float>(std::sin(theta) * std::cos(lambda)),
          static_cast<float>(1.0 - static_cast<double>(k) / n),
          static_cast<float>(static_cast<double>(i) / n),
      };
    }
  }
  mesh.Indices.clear();
  mesh.Indices.reserve(n * n * 6);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const auto a = static_cast<uint16_t>(r * row + c);
      for (int offset : {0, row, 1, 1, row, row + 1}) mesh.Indices.push_back(static_cast<uint16_t>(a + offset));
    }
  }
}

TCameraFrame TSceneRig::CameraFrame() const {
  // Yaw about y (+z toward +x), then pitch about x (+y toward +z) inside it.
  const double psi = qDegreesToRadians(static_cast<double>(Yaw()));
  const double phi = qDegreesToRadians(static_cast<double>(Pitch()));
  TCameraFrame frame;
  frame.Right = {std::cos(psi), 0, -std::sin(psi)};
  frame.Down = {std::sin(phi) * std::sin(psi), std::cos(phi), std::sin(phi) * std::cos(psi)};
  frame.Forward = {std::cos(phi) * std::sin(psi), -std::sin(phi), std::cos(phi) * std::cos(psi)};
  const auto along = [](const TVector3D& axis, double s) { return TVector3D{axis.X * s, axis.Y * s, axis.Z * s}; };
  const TVector3D x = along(frame.Right, Camera1.Position.X), y = along(frame.Down, Camera1.Position.Y),
                  z = along(frame.Forward, Camera1.Position.Z);
  frame.Eye = {x.X + y.X + z.X, x.Y + y.Y + z.Y, x.Z + y.Z + z.Z};
  return frame;
}

namespace {

// The pose's turn in the world frame (x right, y down, z forward): the roll
// about z takes a point right of the picture's centre lying roll degrees
// above the picture's horizon down to the world's; then the pitch about x
// raises the picture's centre by pitch degrees. Rows of a 3 x 3 matrix.
std::array<std::array<double, 3>, 3> PoseTurn(const TPose& pose) {
  const double r = qDegreesToRadians(static_cast<double>(pose.Roll));
  const double p = qDegreesToRadians(static_cast<double>(pose.Pitch));
  const double cr = std::cos(r), sr = std::sin(r), cp = std::cos(p), sp = std::sin(p);
  // [1 0 0; 0 cp -sp; 0 sp cp] * [cr -sr 0; sr cr 0; 0 0 1]
  return {{{cr, -sr, 0}, {cp * sr, cp * cr, -sp}, {sp * sr, sp * cr, cp}}};
}

}  // namespace

QMatrix4x4 TSceneRig::Model() const {
  // The data spans -1..1 and is stretched to the mesh size, turned 180
  // degrees about x, then by the pose.
  QMatrix4x4 model;
  if (Mesh1.Pose.Pitch != 0 || Mesh1.Pose.Roll != 0) {
    const auto m = PoseTurn(Mesh1.Pose);
    model = QMatrix4x4(static_cast<float>(m[0][0]), static_cast<float>(m[0][1]), static_cast<float>(m[0][2]), 0,
                       static_cast<float>(m[1][0]), static_cast<float>(m[1][1]), static_cast<float>(m[1][2]), 0,
                       static_cast<float>(m[2][0]), static_cast<float>(m[2][1]), static_cast<float>(m[2][2]), 0,
                       0, 0, 0, 1);
  }
  model.rotate(Mesh1.RotationAngle.X, 1, 0, 0);
  model.scale(Mesh1.Width / 2, Mesh1.Height / 2, Mesh1.Depth / 2);
  return model;
}

TVector3D TSceneRig::DataDirection(const TVector3D& world) const {
  // The pose's transpose undoes it; then the turn about x flips y and z.
  const auto m = PoseTurn(Mesh1.Pose);
  const double x = m[0][0] * world.X + m[1][0] * world.Y + m[2][0] * world.Z;
  const double y = m[0][1] * world.X + m[1][1] * world.Y + m[2][1] * world.Z;
  const double z = m[0][2] * world.X + m[1][2] * world.Y + m[2][2] * world.Z;
  return {x, -y, -z};
}

QMatrix4x4 TSceneRig::ModelViewProjection(float aspect) const {
  const QMatrix4x4 model = Model();

  const TCameraFrame frame = CameraFrame();
  const auto toFloat = [](const TVector3D& v) { return QVector3D(v.X, v.Y, v.Z); };
  const QVector3D right = toFloat(frame.Right), down = toFloat(frame.Down), forward = toFloat(frame.Forward);
  const QVector3D eye = right * Camera1.Position.X + down * Camera1.Position.Y + forward * Camera1.Position.Z;

  // World -> GL eye space (x right, y up, looking along -z).
  QMatrix4x4 view(right.x(), right.y(), right.z(), -QVector3D::dotProduct(right, eye),          //
                  -down.x(), -down.y(), -down.z(), QVector3D::dotProduct(down, eye),            //
                  -forward.x(), -forward.y(), -forward.z(), QVector3D::dotProduct(forward, eye),  //
                  0, 0, 0, 1);

  QMatrix4x4 projection;
  projection.perspective(Camera1.AngleOfView, aspect, Camera1.NearPlane, Camera1.FarPlane);
  return projection * view * model;
}

void ResetPosition(TMesh3D& mesh, TDummy& dummyX, TDummy& dummyY) {
  mesh.Width = mesh.Height = mesh.Depth = 8;
  dummyX.RotationAngle = {};
  dummyY.RotationAngle = {};
}

void WheelSphere(TMesh3D& mesh, int wheelDelta) {
  float size = mesh.Depth;
  if (wheelDelta > 0) {
    if (size < 1024) size *= 2;
  } else if (size > 8) {
    size /= 2;
  }
  mesh.Width = mesh.Height = mesh.Depth = size;
}

void TDragState::MouseDown(const TSceneRig& rig, float x, float y) {
  MousePos = QPointF(x, y);
  DummyRot = QPointF(rig.Pitch(), rig.Yaw());
  MouseOn = true;
}

void TDragState::MouseMove(TSceneRig& rig, float x, float y) const {
  if (!MouseOn) return;
  rig.DummyY.RotationAngle.Y = static_cast<float>(DummyRot.y() + (MousePos.x() - x));
  const float t = std::clamp(static_cast<float>(MousePos.y()) - y, -90.0f, 90.0f);
  rig.DummyX.RotationAngle.X = std::clamp(static_cast<float>(DummyRot.x()) - t, -90.0f, 90.0f);
}

void TDragState::MouseUp(TSceneRig& rig, float x, float y) {
  MouseMove(rig, x, y);
  MouseOn = false;
}

namespace {

// The yaw and pitch that face the point (u, v) of the full panorama once the
// pose has turned the sphere. Before the pose the point lies at heading
// (u - 0.5) turns from the picture's centre and (0.5 - v) half turns up.
void Facing(const TPose& pose, double u, double v, TStartView& start) {
  const double heading = (u - 0.5) * 2 * std::numbers::pi, elevation = (0.5 - v) * std::numbers::pi;
  const double p[3] = {std::cos(elevation) * std::sin(heading), -std::sin(elevation),
                       std::cos(elevation) * std::cos(heading)};
  const auto m = PoseTurn(pose);
  double world[3];
  for (int i = 0; i < 3; ++i) world[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2];
  start.Yaw = static_cast<float>(qRadiansToDegrees(std::atan2(world[0], world[2])));
  start.Pitch = static_cast<float>(qRadiansToDegrees(std::asin(std::clamp(-world[1], -1.0, 1.0))));
}

bool Given(std::optional<double> value) { return value && std::isfinite(*value); }

}  // namespace

TStartView StartViewOf(const TPanoMetadata& metadata) {
  TStartView start;
  start.Pose.Pitch = static_cast<float>(std::clamp(FiniteOr(metadata.PosePitch, 0), -90.0, 90.0));
  start.Pose.Roll = static_cast<float>(std::remainder(FiniteOr(metadata.PoseRoll, 0), 360.0));
  const TPanoLayout area = PanoLayoutOf(metadata);
  const bool partial = area.U0 != 0 || area.U1 != 1 || area.V0 != 0 || area.V1 != 1;
  if (partial && !Given(metadata.InitialHeading) && !Given(metadata.InitialPitch)) {
    // Untold, the full panorama's centre may well be black: face the part there is.
    Facing(start.Pose, (area.U0 + area.U1) / 2, (area.V0 + area.V1) / 2, start);
  } else {
    const double poseHeading = FiniteOr(metadata.PoseHeading, 0);
    const double heading = FiniteOr(metadata.InitialHeading, poseHeading);
    start.Yaw = static_cast<float>(std::remainder(heading - poseHeading, 360.0));
    start.Pitch = static_cast<float>(std::clamp(FiniteOr(metadata.InitialPitch, 0), -90.0, 90.0));
  }
  const double fov = FiniteOr(metadata.InitialHorizontalFov, 0);
  if (fov > 0 && fov < 180) start.HorizontalFov = fov;
  return start;
}

double VerticalAngleOf(double horizontalFov, double aspect) {
  const double half = qDegreesToRadians(std::clamp(horizontalFov, 0.0, 179.0) / 2);
  return qRadiansToDegrees(2 * std::atan(std::tan(half) / std::max(aspect, 1e-6)));
}

double HorizontalAngleOf(double verticalFov, double aspect) {
  const double half = qDegreesToRadians(std::clamp(verticalFov, 0.0, 179.0) / 2);
  return qRadiansToDegrees(2 * std::atan(std::tan(half) * std::max(aspect, 1e-6)));
}

void ApplyStartView(TSceneRig& rig, const TStartView& start, float aspect, float narrowest, float widest) {
  rig.Mesh1.Pose = start.Pose;
  rig.DummyY.RotationAngle.Y = start.Yaw;
  rig.DummyX.RotationAngle.X = std::clamp(start.Pitch, -90.0f, 90.0f);
  if (start.HorizontalFov) {
    rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = 1024;
    const double aspectOrSquare = aspect > 0 && std::isfinite(aspect) ? aspect : 1.0;
    rig.Camera1.AngleOfView = static_cast<float>(
        std::clamp(VerticalAngleOf(*start.HorizontalFov, aspectOrSquare), static_cast<double>(narrowest),
                   static_cast<double>(widest)));
  }
}
