#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// JPEG quality of every written view (snapshots and --render).
constexpr int kViewJpegQuality = 92;

// The name a snapshot is saved under: an extension of the format table's
// snapshot choices (".jpg", ".bmp", any letter case) stays, any other
// extension is replaced by ".jpg", and ".jpg" is appended when the file name
// has none.
QString SnapshotFileName(const QString& fileName);

// The save dialog's choices, from the same rows: "JPEG File (*.jpg)", "Bitmap File (*.bmp)".
QStringList SnapshotFilters();

// Writes a view (snapshot or --render) by the name's extension (.jpg, .jpeg,
// .png, .bmp) at the views' JPEG quality. Complete or not at all: an existing
// file survives a failed write. False with the writer's reason in error.
bool WriteViewImage(const QString& fileName, const QImage& view, QString& error);
