#pragma once
// Pictures that tell where on them a rendered pixel came from.

#include <QImage>

// R follows u, G follows v across the picture: a pixel tells where on the
// picture it came from.
inline QImage UvPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb((x * 256 + 128) / width, (y * 256 + 128) / height, 128));
  return picture;
}

// The pixel at the centre of a rendered view.
inline QRgb Centre(const QImage& frame) { return frame.pixel(frame.width() / 2, frame.height() / 2); }
