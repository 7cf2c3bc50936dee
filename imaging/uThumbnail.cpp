#include "uThumbnail.h"

#include "uFMXBitmapEx.h"
#include "uFMXHDR.h"
#include "uFMXPSD.h"
#include "uFMXTGA.h"

#include <algorithm>
#include <vector>

namespace {

// Where each of count cells (count <= n) starts in a source of length n:
// cell i covers [at[i], at[i + 1]), never empty.
std::vector<int> Cells(int n, int count) {
  std::vector<int> at(size_t(count) + 1);
  for (int i = 0; i <= count; ++i) at[size_t(i)] = int(int64_t(i) * n / count);
  return at;
}

}  // namespace

bool LoadReducedPicture(const QString& fileName, TBitmap& picture, TRowSkip& skip) {
  bool read = false;
  switch (GetImageKind(fileName)) {
    case TFormatKind::PSD:
      return LoadPSD(fileName, picture, &skip);
    case TFormatKind::HDR:
      return LoadHDR(fileName, picture, &skip);
    case TFormatKind::TGA: {
      // Straight to the reader: the extended bitmap turns every TGA error
      // into a refusal, and a picture over the budget should say so.
      QString author;
      read = LoadTGA(fileName, picture, author);
      break;
    }
    default: {
      TFMXBitmapEx whole;
      read = whole.LoadFromFileEx(fileName);
      if (read) picture.SetImage(whole.Image());
    }
  }
  skip.Height = picture.Height();
  skip.Step = 1;
  return read;
}

QSize ThumbnailSize(int64_t width, int64_t height, int side) {
  const int64_t longer = std::max(width, height);
  if (longer <= side) return QSize(int(width), int(height));
  const auto fit = [&](int64_t length) {
    return int(std::clamp<int64_t>((length * side + longer / 2) / longer, 1, side));
  };
  return QSize(fit(width), fit(height));
}

QImage ShrinkPicture(const QImage& picture, QSize size) {
  if (picture.size() == size) return picture;
  const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
  const int width = size.width(), height = size.height();
  QImage result(size, QImage::Format_ARGB32);
  if (result.isNull()) return result;
  // Cells are as large as the source allows: a source smaller than the
  // size in one direction repeats its pixels there.
  const std::vector<int> columns = Cells(source.width(), std::min(width, source.width()));
  const std::vector<int> rows = Cells(source.height(), std::min(height, source.height()));
  const int cellColumns = int(columns.size()) - 1, cellRows = int(rows.size()) - 1;

  // Per cell column: alpha, alpha-weighted blue, green, red, and the count.
  std::vector<uint64_t> sums(size_t(cellColumns) * 5);
  std::vector<QRgb> cellRow(static_cast<size_t>(cellColumns));
  int lastCellRow = -1;
  for (int y = 0; y < height; ++y) {
    const int cy = int(int64_t(y) * cellRows / height);
    if (cy != lastCellRow) {
      std::fill(sums.begin(), sums.end(), 0);
      for (int sy = rows[size_t(cy)]; sy < rows[size_t(cy) + 1]; ++sy) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        for (int cx = 0; cx < cellColumns; ++cx) {
          uint64_t* s = &sums[size_t(cx) * 5];
          for (int sx = columns[size_t(cx)]; sx < columns[size_t(cx) + 1]; ++sx) {
            const QRgb p = line[sx];
            const uint64_t a = uint64_t(qAlpha(p));
            s[0] += a;
            s[1] += a * uint64_t(qBlue(p));
            s[2] += a * uint64_t(qGreen(p));
            s[3] += a * uint64_t(qRed(p));
            ++s[4];
          }
        }
      }
      for (int cx = 0; cx < cellColumns; ++cx) {
        const uint64_t* s = &sums[size_t(cx) * 5];
        const auto mean = [&](uint64_t v) { return s[0] ? int((v + s[0] / 2) / s[0]) : 0; };
        cellRow[size_t(cx)] = qRgba(mean(s[3]), mean(s[2]), mean(s[1]), int((s[0] + s[4] / 2) / s[4]));
      }
      lastCellRow = cy;
    }
    auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < width; ++x) out[x] = cellRow[size_t(int64_t(x) * cellColumns / width)];
  }
  return result;
}
