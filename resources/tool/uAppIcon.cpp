#include "uAppIcon.h"

#include "uDrawHelpers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadius = 108;  // globe radius in icon pixels
constexpr double kTilt = 22 * kPi / 180;  // we look down on the globe by this much
constexpr int kSub = 4;  // samples per axis, for clean edges and grid lines

// Closeness (1 on the line, 0 off it) to the nearest multiple of `step`
// degrees, for a line `width` degrees wide.
double GridLine(double deg, double step, double width) {
  const double d = std::abs(std::remainder(deg, step));
  return std::clamp(1.0 - (d - width / 2) / 0.6, 0.0, 1.0);
}

}  // namespace

QImage DrawAppIcon(const QImage& backdrop) {
  const QImage sky = backdrop.scaled(1024, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const double lx = -0.45, ly = 0.6, lz = 0.66;  // light from the upper left, in front
  QImage globe(kAppIconSize, kAppIconSize, QImage::Format_ARGB32_Premultiplied);
  for (int py = 0; py < kAppIconSize; ++py) {
    QRgb* row = reinterpret_cast<QRgb*>(globe.scanLine(py));
    for (int px = 0; px < kAppIconSize; ++px) {
      double r = 0, g = 0, b = 0, cover = 0;
      for (int s = 0; s < kSub * kSub; ++s) {
        const double x = (px + (s % kSub + 0.5) / kSub - 128) / kRadius;
        const double y = (128 - (py + (s / kSub + 0.5) / kSub)) / kRadius;
        const double rr = x * x + y * y;
        if (rr > 1) continue;
        const double z = std::sqrt(1 - rr);
        // Undo the tilt to find the point on the globe.
        const double gy = y * std::cos(kTilt) + z * std::sin(kTilt);
        const double gz = -y * std::sin(kTilt) + z * std::cos(kTilt);
        const double lat = std::asin(std::clamp(gy, -1.0, 1.0)) * 180 / kPi;
        const double lon = std::atan2(x, gz) * 180 / kPi;
        const QRgb c = sky.pixel(std::clamp(static_cast<int>((0.5 + lon / 360) * 1024), 0, 1023),
                                 std::clamp(static_cast<int>((90 - lat) / 180 * 512), 0, 511));
        // Brighter than the panorama: an icon must read on dark panels too.
        double cr = qRed(c) * 1.7 + 10, cg = qGreen(c) * 1.6 + 12, cb = qBlue(c) * 1.45 + 20;
        const double grid = std::max(GridLine(lat, 30, 0.8) * (std::abs(lat) < 80 ? 1 : 0),
                                     GridLine(lon, 30, 0.8 / std::max(0.2, std::cos(lat * kPi / 180))));
        const double horizon = GridLine(lat, 360, 1.6);  // the equator only
        cr += grid * 55 + horizon * 170;
        cg += grid * 65 + horizon * 130;
        cb += grid * 85 + horizon * 90;
        const double diffuse = std::max(0.0, x * lx + y * ly + z * lz);
        const double shade = 0.45 + 0.7 * diffuse;
        const double specular = std::pow(std::max(0.0, (x * lx + y * ly + z * (lz + 1)) /
                                                       std::sqrt(lx * lx + ly * ly + (lz + 1) * (lz + 1))),
                                     40) * 120;
        const double rim = std::pow(1 - z, 3) * 110;  // thin atmosphere at the edge
        r += std::min(255.0, cr * shade + specular + rim * 0.35);
        g += std::min(255.0, cg * shade + specular + rim * 0.6);
        b += std::min(255.0, cb * shade + specular + rim);
        cover += 1;
      }
      const double n = kSub * kSub;
      row[px] = qRgba(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n),
                      static_cast<int>(cover / n * 255 + 0.5));
    }
  }
  // A soft shadow under the globe grounds it on light backgrounds.
  QImage icon(kAppIconSize, kAppIconSize, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.drawImage(0, 5, SoftShadow(globe, 10, QColor(0, 0, 0, 110)));
  p.drawImage(0, 0, globe);
  p.end();
  return icon.convertToFormat(QImage::Format_ARGB32);
}
