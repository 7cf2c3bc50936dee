#pragma once
// The benches' 8192 x 4096 panorama: smooth gradients with a little noise,
// so that neither the JPEG coder nor the texture sampler meets a flat picture.
// blue tells two of them apart.

#include <QImage>

#include <cstdint>

inline QImage NoisyPanorama(int blue = 128) {
  QImage picture(8192, 4096, QImage::Format_RGB32);
  uint32_t seed = 7;
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28);
      row[x] = qRgb((x >> 5) + noise, (y >> 4) + noise, blue + noise);
    }
  }
  return picture;
}
