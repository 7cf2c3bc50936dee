#pragma once

#include <QString>

// JPEG quality of every written view (snapshots and --render).
constexpr int kViewJpegQuality = 92;

// The name a snapshot is saved under: a ".jpg" or ".bmp" extension (any
// letter case) stays, any other extension is replaced by ".jpg", and ".jpg"
// is appended when the file name has none.
QString SnapshotFileName(const QString& fileName);
