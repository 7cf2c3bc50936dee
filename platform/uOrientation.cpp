/*
 * Orientation numbers map to sizes and Qt transformations, and 32-bit pixels are laid out upright.
 * TurnInPlace covers the orientations that keep rows as rows, using QImage's mirroring. TurnInto
 * copies pixel by pixel into a separate image, which the caller sizes by TurnedSize.
 */
#include "uOrientation.h"

#include <cstdint>
#include <cstring>

int ValidOrientation(int orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 1; }

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

QSize TurnedSize(QSize stored, int orientation) { return SwapsSides(orientation) ? stored.transposed() : stored; }

int OrientationOf(QImageIOHandler::Transformations transformation) {
  // Indexed by the flags: mirror 1, flip 2, quarter turn 4.
  constexpr int kOrientations[8] = {1, 2, 4, 3, 6, 7, 5, 8};
  // Only the low three bits index the table: mirror and flip together (3) give orientation 3, and
  // a quarter turn alone (4) gives 6.
  return kOrientations[transformation.toInt() & 7];
}

void TurnInPlace(QImage& picture, int orientation) {
  switch (orientation) {
    case 2: picture.mirror(true, false); break;
    case 3: picture.mirror(true, true); break;
    case 4: picture.mirror(false, true); break;
    // Orientations 1 and 5 to 8 are left untouched here; the swapped ones need TurnInto.
    default: break;
  }
}

void TurnInto(const QImage& stored, QImage& turned, int orientation) {
  const int width = stored.width(), height = stored.height();
  // Where stored row y's first pixel shows, and the step to where its next
  // one does: along a row for 1 to 4, down or up a column for 5 to 8.
  const qsizetype pitch = turned.bytesPerLine() / 4;
  auto* first = reinterpret_cast<uint32_t*>(turned.bits());
  for (int y = 0; y < height; ++y) {
    qsizetype at = 0, step = 1;
    switch (orientation) {
      case 2: at = qsizetype(y) * pitch + width - 1, step = -1; break;
      case 3: at = qsizetype(height - 1 - y) * pitch + width - 1, step = -1; break;
      case 4: at = qsizetype(height - 1 - y) * pitch; break;
      case 5: at = y, step = pitch; break;
      // With orientation 6 and a stored picture 3 wide and 2 high, row 0 runs down turned column 1
      // and row 1 runs down column 0.
      case 6: at = height - 1 - y, step = pitch; break;
      case 7: at = qsizetype(width - 1) * pitch + height - 1 - y, step = -pitch; break;
      case 8: at = qsizetype(width - 1) * pitch + y, step = -pitch; break;
      default: at = qsizetype(y) * pitch; break;
    }
    const auto* from = reinterpret_cast<const uint32_t*>(stored.constScanLine(y));
    uint32_t* to = first + at;
    for (int x = 0; x < width; ++x, to += step) *to = from[x];
  }
}
