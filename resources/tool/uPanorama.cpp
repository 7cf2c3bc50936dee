#include "uPanorama.h"

#include "uDrawHelpers.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPxPerDeg = kPanoramaWidth / 360.0;  // the same along both axes

double XOfLon(double lon) { return (0.5 + lon / 360.0) * kPanoramaWidth; }
double YOfLat(double lat) { return (90.0 - lat) / 180.0 * kPanoramaHeight; }

struct TStop {
  double Lat;
  double R, G, B;
};

// Colour stops from the zenith to the nadir; the horizon glow is added on top.
constexpr std::array<TStop, 9> kSky = {{
    {90, 6, 10, 26},
    {50, 12, 24, 58},
    {20, 26, 52, 102},
    {6, 44, 78, 132},
    {0.01, 74, 104, 152},
    {-0.01, 30, 40, 62},
    {-8, 22, 30, 50},
    {-40, 12, 17, 31},
    {-90, 5, 7, 13},
}};

QRgb SkyColor(double lat) {
  auto stop = kSky.begin();
  while (stop + 1 != kSky.end() && (stop + 1)->Lat > lat) ++stop;
  const TStop& a = *stop;
  const TStop& b = stop + 1 != kSky.end() ? *(stop + 1) : *stop;
  const double t = a.Lat == b.Lat ? 0 : std::clamp((a.Lat - lat) / (a.Lat - b.Lat), 0.0, 1.0);
  double r = a.R + (b.R - a.R) * t, g = a.G + (b.G - a.G) * t, bl = a.B + (b.B - a.B) * t;
  // A warm glow just above the horizon, fading within a few degrees.
  if (lat > 0) {
    const double glow = std::exp(-lat / 3.5) * 0.55 + std::exp(-lat / 14.0) * 0.18;
    r += glow * 150;
    g += glow * 92;
    bl += glow * 40;
  }
  auto to8 = [](double v) { return std::clamp(static_cast<int>(v + 0.5), 0, 255); };
  return qRgb(to8(r), to8(g), to8(bl));
}

// Deterministic across compilers and standard libraries (unlike <random>'s distributions).
struct TXorShift {
  uint64_t State;
  double Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return (State >> 11) * (1.0 / 9007199254740992.0);
  }
};

// Draws `paint` at x and, where it reaches over the seam, once more a full turn away.
template <class F>
void Wrapped(QPainter& p, double left, double right, F paint) {
  paint();
  for (double shift : {-double(kPanoramaWidth), double(kPanoramaWidth)}) {
    if (left + shift < kPanoramaWidth && right + shift > 0) {
      p.save();
      p.translate(shift, 0);
      paint();
      p.restore();
    }
  }
}

void DrawStars(QPainter& p) {
  TXorShift rng{0x9E3779B97F4A7C15ull};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 420; ++i) {
    // Uniform over the sphere's cap above 30 degrees, so the stars do not crowd the zenith.
    const double lat = std::asin(0.5 + 0.5 * rng.Next()) * 180 / kPi;
    const double lon = rng.Next() * 360 - 180;
    const double size = 0.8 + 2.2 * std::pow(rng.Next(), 3);
    const double bright = 0.25 + 0.6 * rng.Next() * std::min(1.0, (lat - 30) / 20);
    const double stretch = 1 / std::max(0.15, std::cos(lat * kPi / 180));
    const QRectF dot(XOfLon(lon) - size * stretch, YOfLat(lat) - size, 2 * size * stretch, 2 * size);
    p.setBrush(QColor::fromRgbF(0.85, 0.9, 1.0, bright));
    Wrapped(p, dot.left(), dot.right(), [&] { p.drawEllipse(dot); });
  }
}

void DrawGrid(QPainter& p) {
  const QColor minor(255, 255, 255, 22), major(255, 255, 255, 44);
  for (int lat = -75; lat <= 75; lat += 15) {
    if (lat == 0) continue;
    p.setPen(QPen(minor, 2.0));
    p.drawLine(QPointF(0, YOfLat(lat)), QPointF(kPanoramaWidth, YOfLat(lat)));
  }
  for (int lon = -180; lon < 180; lon += 15) {
    p.setPen(QPen(lon % 90 == 0 ? major : minor, 2.0));
    const double x = XOfLon(lon);
    Wrapped(p, x - 2, x + 2, [&] { p.drawLine(QPointF(x, 0), QPointF(x, kPanoramaHeight)); });
  }
  p.setPen(QPen(QColor(255, 226, 190, 130), 3.0));
  p.drawLine(QPointF(0, YOfLat(0)), QPointF(kPanoramaWidth, YOfLat(0)));
}

struct TLine {
  const char* Text;
  double PixelSize;
  bool Bold;
  double BaselineLat;
  QColor Color;
};

// The welcome text, centred on its longitude. Sizes are chosen for the reset
// view (camera outside the sphere), where one screen pixel covers about four
// picture pixels at the centre.
const TLine kWelcome[] = {
    {"Orbel", 200, true, 8.5, QColor(255, 255, 255)},
    {"Drop a panorama or a movie here,", 68, false, -6.5, QColor(240, 244, 255)},
    {"or click Open below.", 68, false, -13.5, QColor(240, 244, 255)},
    {"Drag to look around \u00b7 wheel to zoom", 50, false, -22.5, QColor(190, 205, 230)},
};

constexpr double kBlockHalfLon = 62;  // half the width of the text block, degrees
constexpr double kBlockTopLat = 32, kBlockBottomLat = -30;

// The text block with its shadows, as a picture to be placed at each longitude.
QImage DrawWelcomeBlock() {
  const int w = qRound(2 * kBlockHalfLon * kPxPerDeg);
  const int h = qRound((kBlockTopLat - kBlockBottomLat) * kPxPerDeg);
  QImage text(w, h, QImage::Format_ARGB32_Premultiplied);
  text.fill(Qt::transparent);
  {
    QPainter p(&text);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    for (const TLine& line : kWelcome) {
      const QFont font = DejaVu(line.PixelSize, line.Bold);
      const double width = QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(line.Text));
      // The sphere narrows a row of the picture by cos(latitude); widening
      // the letters by as much keeps their shape off the equator.
      const double squeeze = std::cos(line.BaselineLat * kPi / 180);
      QPainterPath path;
      path.addText(-width / 2, 0, font, QString::fromUtf8(line.Text));
      p.save();
      p.translate(w / 2.0, (kBlockTopLat - line.BaselineLat) * kPxPerDeg);
      p.scale(1 / squeeze, 1);
      p.fillPath(path, line.Color);
      p.restore();
    }
  }
  QImage block(w, h, QImage::Format_ARGB32_Premultiplied);
  block.fill(Qt::transparent);
  QPainter p(&block);
  // A broad dark halo calms the grid behind the letters; a tight shadow lifts them.
  p.drawImage(0, 0, SoftShadow(text, 90, QColor(4, 8, 20, 120)));
  p.drawImage(0, 6, SoftShadow(text, 12, QColor(0, 0, 0, 170)));
  p.drawImage(0, 0, text);
  return block;
}

}  // namespace

QImage DrawPanoramaBackdrop() {
  QImage img(kPanoramaWidth, kPanoramaHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPanoramaHeight; ++y) {
    const QRgb c = SkyColor(90.0 - (y + 0.5) * 180.0 / kPanoramaHeight);
    std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)), kPanoramaWidth, c);
  }
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  DrawStars(p);
  DrawGrid(p);
  return img;
}

QImage DrawStartupPanorama() {
  QImage img = DrawPanoramaBackdrop();
  const QImage block = DrawWelcomeBlock();
  QPainter p(&img);
  const double top = YOfLat(kBlockTopLat);
  // In front and behind. The reset view spans almost 180 degrees of longitude
  // (the camera is outside the sphere), so a copy at 90 or 120 degrees would
  // show squeezed at its edges; half a turn always finds the text again.
  for (double lon : {0.0, 180.0}) {
    const double left = XOfLon(lon) - block.width() / 2.0;
    Wrapped(p, left, left + block.width(), [&] { p.drawImage(QPointF(left, top), block); });
  }
  return img;
}
