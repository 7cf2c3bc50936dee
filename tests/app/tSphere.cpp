#include "uSphere.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const TSphereMesh& Mesh() {
  static const TSphereMesh mesh = [] {
    TSphereMesh m;
    BuildSphere(m);
    return m;
  }();
  return mesh;
}

}  // namespace

TEST(SphereMesh, HasTheVertexAndIndexCounts) {
  EXPECT_EQ(Mesh().Vertices.size(), 16641u);
  EXPECT_EQ(Mesh().Indices.size(), 98304u);
  EXPECT_EQ(*std::max_element(Mesh().Indices.begin(), Mesh().Indices.end()), 16640);
}

TEST(SphereMesh, PolesAndSeam) {
  const auto& v = Mesh().Vertices;
  // Row 0 is the top pole at +y of the data, row 128 the bottom one.
  for (int k : {0, 64, 128}) {
    EXPECT_NEAR(v[k].Y, 1.0f, 1e-6);
    EXPECT_NEAR(std::hypot(v[k].X, v[k].Z), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(v[k].V, 0.0f);
    EXPECT_NEAR(v[128 * 129 + k].Y, -1.0f, 1e-6);
    EXPECT_FLOAT_EQ(v[128 * 129 + k].V, 1.0f);
  }
  // Columns 0 and 128 share their places but carry u = 1 and u = 0.
  for (int i : {1, 64, 127}) {
    const TSphereVertex& first = v[i * 129];
    const TSphereVertex& last = v[i * 129 + 128];
    EXPECT_NEAR(first.X, last.X, 1e-6);
    EXPECT_NEAR(first.Z, last.Z, 1e-6);
    EXPECT_FLOAT_EQ(first.U, 1.0f);
    EXPECT_FLOAT_EQ(last.U, 0.0f);
  }
  // The equator's first vertex lies on +z of the data, a quarter turn on +x.
  EXPECT_NEAR(v[64 * 129].Z, 1.0f, 1e-6);
  EXPECT_NEAR(v[64 * 129 + 32].X, 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(v[64 * 129 + 32].U, 0.75f);
}

TEST(SphereMesh, QuadsAreTwoTrianglesInListedOrder) {
  const auto& idx = Mesh().Indices;
  const std::vector<uint16_t> first(idx.begin(), idx.begin() + 6);
  EXPECT_EQ(first, (std::vector<uint16_t>{0, 129, 1, 1, 129, 130}));
  const size_t last = idx.size() - 6;
  const uint16_t a = 127 * 129 + 127;
  EXPECT_EQ(idx[last], a);
  EXPECT_EQ(idx[last + 5], a + 130);
}

TEST(SphereMesh, TrianglesRunClockwiseSeenFromInside) {
  // The normal by the right-hand rule points toward the side from which the
  // corners run counter-clockwise: for every non-degenerate triangle that must
  // be the outside, so from the centre they run clockwise.
  const auto& v = Mesh().Vertices;
  const auto& idx = Mesh().Indices;
  int checked = 0;
  for (size_t t = 0; t < idx.size(); t += 3) {
    const TSphereVertex &a = v[idx[t]], &b = v[idx[t + 1]], &c = v[idx[t + 2]];
    const float ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
    const float wx = c.X - a.X, wy = c.Y - a.Y, wz = c.Z - a.Z;
    const float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length < 1e-7f) continue;  // the pole triangles collapse
    // The frame x right, y down, z forward is right-handed in the data too.
    EXPECT_GT(nx * (a.X + b.X + c.X) + ny * (a.Y + b.Y + c.Y) + nz * (a.Z + b.Z + c.Z), 0) << "triangle " << t / 3;
    ++checked;
  }
  EXPECT_EQ(checked, 128 * 128 * 2 - 2 * 128);
}

TEST(CameraRig, DragTable) {
  struct Case {
    const char* name;
    float startPitch, startYaw;
    float dx, dy;  // pointer movement from the press to the release
    float pitch, yaw;
  };
  const Case cases[] = {
      {"press and release in place", 12, 34, 0, 0, 12, 34},
      {"30 up from reset", 0, 0, 0, -30, -30, 0},
      {"200 down from level", 0, 0, 0, 200, 90, 0},
      {"200 up from 45 counts as 90", 45, 0, 0, -200, -45, 0},
      {"400 left gives a turn and 40, unwrapped", 0, 0, -400, 0, 0, 400},
      {"right lowers the yaw", 0, 10, 25, 0, 0, -15},
      {"up from the zenith reaches the horizon", 90, 0, 0, -500, 0, 0},
  };
  for (const Case& c : cases) {
    TSceneRig rig;
    rig.DummyX.RotationAngle.X = c.startPitch;
    rig.DummyY.RotationAngle.Y = c.startYaw;
    TDragState drag;
    drag.MouseDown(rig, 100, 100);
    drag.MouseMove(rig, 100 + c.dx / 2, 100 + c.dy / 2);
    drag.MouseUp(rig, 100 + c.dx, 100 + c.dy);
    EXPECT_FLOAT_EQ(rig.Pitch(), c.pitch) << c.name;
    EXPECT_FLOAT_EQ(rig.Yaw(), c.yaw) << c.name;
    EXPECT_FALSE(drag.MouseOn) << c.name;
  }
}

TEST(CameraRig, ANewDragStartsFromWhereTheLastEnded) {
  TSceneRig rig;
  TDragState drag;
  drag.MouseDown(rig, 0, 100);
  drag.MouseUp(rig, 0, 70);
  drag.MouseDown(rig, 0, 0);
  drag.MouseMove(rig, 0, 0);
  EXPECT_FLOAT_EQ(rig.Pitch(), -30);
  drag.MouseUp(rig, 0, 0);
  drag.MouseMove(rig, 500, 500);  // no drag in progress
  EXPECT_FLOAT_EQ(rig.Pitch(), -30);
  EXPECT_FLOAT_EQ(rig.Yaw(), 0);
}

TEST(CameraRig, WheelStepsThroughEightSizes) {
  TSceneRig rig;
  std::vector<float> sizes;
  for (int i = 0; i < 9; ++i) {
    WheelSphere(rig.Mesh1, 120);
    sizes.push_back(rig.Size());
  }
  EXPECT_EQ(sizes, (std::vector<float>{16, 32, 64, 128, 256, 512, 1024, 1024, 1024}));
  WheelSphere(rig.Mesh1, 1);  // any positive delta is one notch
  EXPECT_EQ(rig.Size(), 1024);
  for (int delta : {-120, -1, 0, -5000, -120, -120, -120, -120}) WheelSphere(rig.Mesh1, delta);
  EXPECT_EQ(rig.Size(), 8);
  EXPECT_EQ(rig.Mesh1.Width, 8);
  EXPECT_EQ(rig.Mesh1.Height, 8);
}

TEST(CameraRig, ResetRestoresSizeYawAndPitchOnly) {
  TSceneRig rig;
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = 256;
  rig.DummyX.RotationAngle = {33, 1, 2};
  rig.DummyY.RotationAngle = {4, 400, 5};
  rig.Camera1.AngleOfView = 45;
  ResetPosition(rig.Mesh1, rig.DummyX, rig.DummyY);
  EXPECT_EQ(rig.Size(), 8);
  EXPECT_EQ(rig.Mesh1.Width, 8);
  EXPECT_EQ(rig.Pitch(), 0);
  EXPECT_EQ(rig.Yaw(), 0);
  EXPECT_EQ(rig.DummyY.RotationAngle.X, 0);
  EXPECT_EQ(rig.DummyX.RotationAngle.Z, 0);
  EXPECT_EQ(rig.Camera1.Position.Z, -5);
}

TEST(CameraRig, ViewCentreLooksAtThePictureCentre) {
  // Project the data points of u = 0.5, v = 0.5 and u = 0.75 at the equator.
  TSceneRig rig;
  auto project = [&](float x, float y, float z) {
    const QVector4D clip = rig.ModelViewProjection(2.0f) * QVector4D(x, y, z, 1);
    return QPointF(clip.x() / clip.w(), clip.y() / clip.w());
  };
  const QPointF centre = project(0, 0, -1);  // lambda = pi: u = 0.5
  EXPECT_NEAR(centre.x(), 0, 1e-5);
  EXPECT_NEAR(centre.y(), 0, 1e-5);
  rig.DummyY.RotationAngle.Y = 90;
  const QPointF quarter = project(1, 0, 0);  // lambda = pi / 2: u = 0.75
  EXPECT_NEAR(quarter.x(), 0, 1e-5);
  rig.DummyY.RotationAngle.Y = 0;
  rig.DummyX.RotationAngle.X = 90;
  const QPointF zenith = project(0, 1, 0);  // the top row
  EXPECT_NEAR(zenith.x(), 0, 1e-5);
  EXPECT_NEAR(zenith.y(), 0, 1e-5);
}

// The pose turns the sphere as the drawing does, and the ray caster's way
// back undoes exactly that.
TEST(SceneRig, PoseTurnsTheSphereAndDataDirectionUndoesIt) {
  TSceneRig rig;
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = 2;  // radius 1
  rig.Mesh1.Pose = {20, -30};
  const auto world = [&rig](const TSphereVertex& v) {
    const QVector3D w = rig.Model().map(QVector3D(v.X, v.Y, v.Z));
    return TVector3D{w.x(), w.y(), w.z()};
  };
  // The picture's centre (u = v = 0.5) lies 20 degrees above the horizon, straight ahead.
  const TSphereVertex centre = Mesh().Vertices[64 * 129 + 64];
  ASSERT_FLOAT_EQ(centre.U, 0.5f);
  const TVector3D ahead = world(centre);
  EXPECT_NEAR(ahead.X, 0, 1e-6);
  EXPECT_NEAR(ahead.Y, -std::sin(qDegreesToRadians(20.0)), 1e-6);
  EXPECT_NEAR(ahead.Z, std::cos(qDegreesToRadians(20.0)), 1e-6);
  for (int index : {0, 129 * 30 + 7, 129 * 64 + 32, 129 * 100 + 90, 129 * 128 + 128}) {
    const TSphereVertex& v = Mesh().Vertices[index];
    const TVector3D back = rig.DataDirection(world(v));
    EXPECT_NEAR(back.X, v.X, 1e-5) << index;
    EXPECT_NEAR(back.Y, v.Y, 1e-5) << index;
    EXPECT_NEAR(back.Z, v.Z, 1e-5) << index;
  }
  // Without a pose the model is the plain turn about x, as it always was.
  rig.Mesh1.Pose = {};
  const TVector3D plain = world(centre);
  EXPECT_NEAR(plain.Z, 1, 1e-6);
  EXPECT_EQ(rig.DataDirection({0, 0, 1}).Z, -1);
}
