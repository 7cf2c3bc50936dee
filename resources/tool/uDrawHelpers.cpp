/*
 * Registers the DejaVu font files with Qt, builds DejaVu fonts at a pixel size, and makes soft
 * shadows. SoftShadow copies the source's alpha into a float grid, blurs it in place with BoxBlur
 * three times, then writes an image in one colour whose alpha is the blurred coverage times that
 * colour's alpha.
 */
#include "uDrawHelpers.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <vector>

bool LoadDejaVuFonts() {
  const char* files[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                         "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
  for (const char* file : files)
    if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) return false;
  return true;
}

QFont DejaVu(double pixelSize, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // Pixel sizes are whole numbers, so 13.5 becomes 14.
  font.setPixelSize(qRound(pixelSize));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

namespace {

// One horizontal running-sum pass over rows of `w` values with stride 1, then
// the same over columns: a box blur of half-width `r`.
void BoxBlur(std::vector<float>& a, int w, int h, int r) {
  std::vector<float> line;
  auto pass = [&](int count, int length, auto at) {
    line.resize(length);
    for (int i = 0; i < count; ++i) {
      // The values are copied out first because the loop below writes results over the same cells
      // it still has to subtract.
      for (int k = 0; k < length; ++k) line[k] = at(i, k);
      float sum = 0;
      // Seeds the window for k = 0 with cells -r..r. Cells outside the line add nothing, but the
      // divisor stays 2r + 1, so values fade toward the ends: with r = 2, position 0 averages
      // line[0..2] over 5.
      for (int k = -r; k <= r; ++k)
        if (k >= 0 && k < length) sum += line[k];
      for (int k = 0; k < length; ++k) {
        at(i, k) = sum / (2 * r + 1);
        // Slides the window from k-r..k+r to k+1-r..k+1+r.
        if (k + r + 1 < length) sum += line[k + r + 1];
        if (k - r >= 0) sum -= line[k - r];
      }
    }
  };
  pass(h, w, [&](int y, int x) -> float& { return a[static_cast<size_t>(y) * w + x]; });
  pass(w, h, [&](int x, int y) -> float& { return a[static_cast<size_t>(y) * w + x]; });
}

}  // namespace

QImage SoftShadow(const QImage& source, int radius, const QColor& color) {
  const int w = source.width(), h = source.height();
  std::vector<float> alpha(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[static_cast<size_t>(y) * w + x] = qAlpha(row[x]) / 255.0f;
  }
  // For example, radius 4 gives a half-width of 2, a window 5 wide. Three passes give a wider,
  // smoother falloff than one pass.
  const int r = std::max(1, radius / 2);
  for (int i = 0; i < 3; ++i) BoxBlur(alpha, w, h, r);

  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const float a0 = color.alphaF();
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // For example, QColor(0, 0, 0, 190) gives a0 of about 0.745.
      const float a = std::min(1.0f, alpha[static_cast<size_t>(y) * w + x] * a0);
      const int ai = qRound(a * 255);
      row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), ai));
    }
  }
  return out;
}
