#pragma once
// Small drawing helpers shared by the pictures: fonts and soft shadows.

#include <QColor>
#include <QFont>
#include <QImage>

// Loads DejaVu Sans (regular and bold) from fonts-dejavu-core; returns false
// when a file is missing, so the pictures never fall back to another font.
bool LoadDejaVuFonts();

// DejaVu Sans at a pixel size, unhinted (the pictures are scaled afterwards).
QFont DejaVu(double pixelSize, bool bold);

// A copy of `source`'s alpha channel, blurred by `radius` pixels (three box
// passes, close to a gaussian), tinted with `color` and scaled by its alpha.
// `source` must be Format_ARGB32_Premultiplied.
QImage SoftShadow(const QImage& source, int radius, const QColor& color);
