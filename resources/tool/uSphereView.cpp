#include "uSphereView.h"

#include "uSphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Vec3 = TVector3D;

Vec3 operator*(double s, Vec3 v) { return {s * v.X, s * v.Y, s * v.Z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
double Dot(Vec3 a, Vec3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// The viewer's rig at this view, so the camera maths are the viewer's own.
TSceneRig RigAt(const TSphereView& view) {
  TSceneRig rig;
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = static_cast<float>(view.Size);
  rig.DummyY.RotationAngle.Y = static_cast<float>(view.Yaw);
  rig.DummyX.RotationAngle.X = static_cast<float>(view.Pitch);
  return rig;
}

// Bilinear sample with the longitude wrapping around and the latitude clamped.
QRgb Sample(const QImage& img, double u, double v) {
  const int w = img.width(), h = img.height();
  const double x = u * w - 0.5, y = std::clamp(v * h - 0.5, 0.0, h - 1.0);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(y);
  const double fx = x - x0, fy = y - y0;
  const int y1 = std::min(y0 + 1, h - 1);
  auto px = [&](int xi, int yi) { return img.pixel(((xi % w) + w) % w, yi); };
  double out[3] = {0, 0, 0};
  const QRgb c[4] = {px(x0, y0), px(x0 + 1, y0), px(x0, y1), px(x0 + 1, y1)};
  const double wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  for (int i = 0; i < 4; ++i) {
    out[0] += wt[i] * qRed(c[i]);
    out[1] += wt[i] * qGreen(c[i]);
    out[2] += wt[i] * qBlue(c[i]);
  }
  return qRgb(static_cast<int>(out[0] + 0.5), static_cast<int>(out[1] + 0.5), static_cast<int>(out[2] + 0.5));
}

}  // namespace

QImage RenderSphereView(const QImage& panorama, const TSphereView& view, int outWidth, int outHeight) {
  constexpr double kPi = std::numbers::pi;
  constexpr int kSub = 3;  // supersampling per axis stands in for the mipmaps
  const TSceneRig rig = RigAt(view);
  const TCameraFrame camera = rig.CameraFrame();
  const double radius = rig.Size() / 2.0;
  const double focal = (outHeight / 2.0) / std::tan(rig.Camera1.AngleOfView / 2.0 * kPi / 180);
  const Vec3 eye = camera.Eye;

  // Sampling a half-size copy keeps the supersampling honest at strong minification.
  const QImage src = panorama.convertToFormat(QImage::Format_RGB32)
                         .scaled(panorama.width() / 2, panorama.height() / 2, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
  QImage out(outWidth, outHeight, QImage::Format_RGB32);
  for (int py = 0; py < outHeight; ++py) {
    for (int px = 0; px < outWidth; ++px) {
      int sum[3] = {0, 0, 0};
      for (int s = 0; s < kSub * kSub; ++s) {
        const double sx = px + (s % kSub + 0.5) / kSub - outWidth / 2.0;
        const double sy = py + (s / kSub + 0.5) / kSub - outHeight / 2.0;
        Vec3 dir = sx * camera.Right + sy * camera.Down + focal * camera.Forward;
        dir = (1 / std::sqrt(Dot(dir, dir))) * dir;
        // The far root: from outside the near half is back-facing and culled.
        const double b = Dot(eye, dir), c = Dot(eye, eye) - radius * radius;
        const double disc = b * b - c;
        if (disc < 0) continue;  // misses the sphere: the black background
        const Vec3 hit = (1 / radius) * (eye + (-b + std::sqrt(disc)) * dir);
        const Vec3 data = rig.DataDirection(hit);  // the mesh's turn and pose undone
        const double theta = std::acos(std::clamp(data.Y, -1.0, 1.0));
        double lambda = std::atan2(data.X, data.Z);
        if (lambda < 0) lambda += 2 * kPi;
        const QRgb c3 = Sample(src, 1 - lambda / (2 * kPi), theta / kPi);
        sum[0] += qRed(c3);
        sum[1] += qGreen(c3);
        sum[2] += qBlue(c3);
      }
      const int n = kSub * kSub;
      out.setPixel(px, py, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
    }
  }
  return out;
}
