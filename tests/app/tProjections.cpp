// The projections from the sphere's centre, drawn by the per-pixel ray pass
// and read back against the formulas: r = f tan(theta), 2f tan(theta / 2),
// f theta, with f spanning the window's width by the horizontal field of view.
#include "tPictures.h"
#include "tViewportTest.h"
#include "uLens.h"
#include "uPanoMetadata.h"
#include "uSphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace {

constexpr double kPi = std::numbers::pi;

double Radians(double degrees) { return degrees * kPi / 180; }

// The formulas, written out again rather than taken from the code.
double OffAxisAngle(TProjection projection, double fov, double width, double r) {
  const double half = Radians(fov) / 2, across = width / 2;
  switch (projection) {
    case TProjection::Rectilinear:
      return std::atan(r / (across / std::tan(half)));
    case TProjection::Stereographic:
      return 2 * std::atan(r / (2 * across / (2 * std::tan(half / 2))));
    case TProjection::Fisheye:
      return r / (across / half);
  }
  return 0;
}

// Where the pixel (its centre) lands in the picture, as s, t of the layout;
// nothing where the view shows black (past the back, or off the layout).
std::optional<std::pair<double, double>> Expected(const TSceneRig& rig, const QSize& size, int i, int j,
                                                  const TPanoLayout& layout = {}) {
  const TLens& lens = rig.Lens;
  const TProjection projection = lens.Main();
  const double x = i + 0.5 - size.width() / 2.0, y = j + 0.5 - size.height() / 2.0, r = std::hypot(x, y);
  const double theta = OffAxisAngle(projection, lens.Fov[TLens::KindOf(projection)], size.width(), r);
  if (theta > kPi) return std::nullopt;
  const double a = r > 0 ? std::sin(theta) / r : 0;
  const TCameraFrame frame = rig.CameraFrame();
  const double cx = a * x, cy = a * y, cz = std::cos(theta);
  const TVector3D world{frame.Right.X * cx + frame.Down.X * cy + frame.Forward.X * cz,
                        frame.Right.Y * cx + frame.Down.Y * cy + frame.Forward.Y * cz,
                        frame.Right.Z * cx + frame.Down.Z * cy + frame.Forward.Z * cz};
  const TVector3D data = rig.DataDirection(world);
  // The mesh: (sin a sin l, cos a, sin a cos l) carries u = 1 - l / 2pi, v = a / pi.
  double u = 1 - std::atan2(data.X, data.Z) / (2 * kPi);
  u -= std::floor(u);
  const double v = std::acos(std::clamp(data.Y, -1.0, 1.0)) / kPi;
  if (u < layout.U0) u += 1;
  const double s = layout.S0 + (u - layout.U0) * (layout.S1 - layout.S0) / (layout.U1 - layout.U0);
  const double t = layout.T0 + (v - layout.V0) * (layout.T1 - layout.T0) / (layout.V1 - layout.V0);
  if (s < layout.S0 || s > layout.S1 || t < layout.T0 || t > layout.T1) return std::nullopt;
  return std::make_pair(s, t);
}

bool IsBlack(QRgb pixel) { return qRed(pixel) <= 2 && qGreen(pixel) <= 2 && qBlue(pixel) <= 2; }

class ProjectionTest : public TViewportTest {
 protected:
  void ShowPicture(const QImage& picture, int maxTextureSize = 0) {
    Show(picture, maxTextureSize);
    if (HasFatalFailure()) return;
    viewport->grabFramebuffer();  // hands the picture to the uploader
    ASSERT_TRUE(viewport->WaitForUpload());
  }

  void Look(TProjection projection, float fov, float yaw, float pitch) {
    rig.Lens = TLens::Centred(projection, fov);
    rig.DummyY.RotationAngle.Y = yaw;
    rig.DummyX.RotationAngle.X = pitch;
  }
};

}  // namespace

// UvPicture's red and green tell which texel a pixel shows.
TEST_F(ProjectionTest, EveryPixelShowsWhatTheFormulasPutThere) {
  struct Case {
    const char* name;
    TProjection projection;
    float fov, yaw, pitch;
    TPanoMetadata metadata;
  };
  TPanoMetadata posed;
  posed.PosePitch = -6;
  posed.PoseRoll = 12;
  TPanoMetadata half;  // a 180-degree movie
  half.Bounds = TPanoBounds{0.25, 0, 0.25, 0};
  TPanoMetadata topBottom;
  topBottom.Stereo = TStereoLayout::TopBottom;
  const Case cases[] = {
      {"rectilinear 90", TProjection::Rectilinear, 90, 30, 10, {}},
      {"rectilinear 120 down and left", TProjection::Rectilinear, 120, -100, -30, {}},
      {"stereographic 180", TProjection::Stereographic, 180, 0, 0, {}},
      {"little planet", TProjection::Stereographic, 270, 20, -90, {}},
      {"stereographic 300 looking up", TProjection::Stereographic, 300, 45, 60, {}},
      {"fisheye 180", TProjection::Fisheye, 180, -60, 20, {}},
      {"fisheye 360: black past the back", TProjection::Fisheye, 360, 0, 0, {}},
      {"fisheye 200 on a posed picture", TProjection::Fisheye, 200, 50, -10, posed},
      {"fisheye 360 of a 180-degree movie", TProjection::Fisheye, 360, 10, 0, half},
      {"little planet of a top-bottom stereo movie", TProjection::Stereographic, 270, 0, -90, topBottom},
  };
  for (int limit : {0, 128}) {
    MakeViewport();
    ShowPicture(UvPicture(512, 256), limit);
    ASSERT_EQ(viewport->Renderer().TileCount() > 1, limit > 0);
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (limit ? " in tiles" : "");
      const TPanoLayout layout = PanoLayoutOf(c.metadata);
      viewport->SetLayout(layout);
      rig.Mesh1.Pose = StartViewOf(c.metadata).Pose;
      Look(c.projection, c.fov, c.yaw, c.pitch);
      const QImage frame = Frame();
      int compared = 0, black = 0, worst = 0;
      std::string worstAt;
      for (int j = 1; j < frame.height(); j += 3)
        for (int i = 1; i < frame.width(); i += 3) {
          const auto expected = Expected(rig, frame.size(), i, j, layout);
          const QRgb pixel = frame.pixel(i, j);
          if (!expected) {
            // Only well away from an edge of the black, where one pixel may go either way.
            bool nearEdge = false;
            for (int d : {-2, 2})
              nearEdge = nearEdge || Expected(rig, frame.size(), i + d, j, layout) ||
                         Expected(rig, frame.size(), i, j + d, layout);
            if (!nearEdge) {
              EXPECT_TRUE(IsBlack(pixel)) << name << " at " << i << "," << j;
              ++black;
            }
            continue;
          }
          const auto [s, t] = *expected;
          // Away from the picture's own seam (red jumps there) and from the poles
          // (where a pixel rightly averages a whole ring of texels).
          if (s < 0.03 || s > 0.97 || std::abs(t - 0.5 * (layout.T0 + layout.T1)) > 0.4 * (layout.T1 - layout.T0))
            continue;
          const int difference = std::max(std::abs(qRed(pixel) - s * 256), std::abs(qGreen(pixel) - t * 256));
          if (difference > worst) {
            worst = difference;
            worstAt = std::to_string(i) + "," + std::to_string(j);
          }
          ++compared;
        }
      EXPECT_GT(compared, 500) << name;
      EXPECT_LE(worst, 4) << name << ", worst at " << worstAt;
      if (c.fov >= 360) {
        EXPECT_GT(black, 100) << name << ": the corners lie past the back";
      }
    }
  }
}

// The ray pass with the camera's own lens draws what the mesh draws, from
// outside the sphere and from near its centre: an animation that leaves the
// mesh for the pass does not jump.
TEST_F(ProjectionTest, TheCamerasLensDrawsAsTheMesh) {
  ShowPicture(UvPicture(512, 256));
  struct Case {
    float size, angle, yaw, pitch;
  };
  for (const Case& c : {Case{8, 45, 0, 0}, Case{8, 45, 120, -40}, Case{64, 45, -30, 20}, Case{1024, 20, 200, 70}}) {
    rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = c.size;
    rig.Camera1.AngleOfView = c.angle;
    rig.DummyY.RotationAngle.Y = c.yaw;
    rig.DummyX.RotationAngle.X = c.pitch;
    rig.Lens = TLens{};
    const QImage mesh = Frame();
    rig.Lens.Weight = {1 - 1e-7f, 1e-7f, 0, 0};  // not the camera alone: the ray pass
    const QImage rays = Frame();
    int differing = 0;
    for (int j = 0; j < mesh.height(); ++j)
      for (int i = 0; i < mesh.width(); ++i) {
        const QRgb a = mesh.pixel(i, j), b = rays.pixel(i, j);
        // Red wraps at the seam; the mesh's facets stray by a texel or two.
        const int red = std::abs(qRed(a) - qRed(b));
        differing += std::min(red, 256 - red) > 4 || std::abs(qGreen(a) - qGreen(b)) > 4;
      }
    EXPECT_LT(differing, mesh.width() * mesh.height() / 100)
        << "size " << c.size << ", yaw " << c.yaw << ", pitch " << c.pitch;
  }
}

// Rows of two texels, red and blue, magnified: wherever the mip level went
// coarse (the meridian's jump in u, a pole's fan) the rows would merge into
// purple.
TEST_F(ProjectionTest, NoSeamAtTheMeridianOrThePoles) {
  QImage rows(1024, 512, QImage::Format_ARGB32);
  for (int y = 0; y < rows.height(); ++y)
    for (int x = 0; x < rows.width(); ++x) rows.setPixel(x, y, (y / 2) % 2 ? qRgb(230, 0, 20) : qRgb(20, 0, 230));
  ShowPicture(rows);
  QTest::qWait(TSphereRenderer::kSettleMs + 20);
  // The contrast of red in a small disc around a point of the view.
  auto contrast = [](const QImage& frame, int cx, int cy, int radius) {
    int low = 255, high = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
      for (int x = cx - radius; x <= cx + radius; ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
        low = std::min(low, qRed(frame.pixel(x, y)));
        high = std::max(high, qRed(frame.pixel(x, y)));
      }
    return high - low;
  };
  struct Case {
    const char* name;
    TProjection projection;
    float fov, yaw, pitch;
  };
  for (const Case& c : {Case{"the meridian, rectilinear", TProjection::Rectilinear, 40, 180, 0},
                        Case{"the meridian, fisheye", TProjection::Fisheye, 60, 180, 10},
                        Case{"the zenith", TProjection::Rectilinear, 40, 0, 90},
                        Case{"the nadir", TProjection::Stereographic, 60, 30, -90}}) {
    Look(c.projection, c.fov, c.yaw, c.pitch);
    const QImage frame = SettledFrame();
    const int cx = frame.width() / 2, cy = frame.height() / 2;
    EXPECT_GT(contrast(frame, cx, cy, 6), 150) << c.name << " at the centre";
    for (int y = 10; y < frame.height() - 10; y += 20)
      EXPECT_GT(contrast(frame, cx, y, 4), 100) << c.name << " along the middle column at " << y;
  }
}
