#pragma once
// Thumbnails: a picture shrunk to fit a square, as file managers show them.

#include "uBitmap.h"
#include "uRowSkip.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

// Decodes the file by its extension as the extended bitmap does, reduced for
// a small picture: the PSD and Radiance readers keep only every skip.Step-th
// row; the others read the whole picture. skip.Height is the whole picture's
// height. False when the file is refused; PSD and HDR files that cannot be
// read raise EImageFileError.
bool LoadReducedPicture(const QString& fileName, TBitmap& picture, TRowSkip& skip);

// The size of a width x height picture fitted into side x side, the aspect
// kept (each side at least 1 pixel); a smaller picture keeps its size.
QSize ThumbnailSize(int64_t width, int64_t height, int side);

// The source shrunk to size: each pixel the mean of the source pixels its
// area covers, weighted by their alpha so that transparent pixels lend no
// colour. The source's rows may stand for rows spread over a taller picture
// (a reduced read): they are spread over the size alike. A source already of
// that size comes back as it is.
QImage ShrinkPicture(const QImage& source, QSize size);
