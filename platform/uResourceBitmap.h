#pragma once

#include "uBitmap.h"

#include <QString>

// Decodes the picture built into the program under resName (":/" + resName)
// into the bitmap and returns true; throws std::runtime_error when it is
// missing or cannot be decoded (the pictures are compiled in, so either is a
// build fault).
bool LoadResourceBitmap(TBitmap& bitmap, const QString& resName);
