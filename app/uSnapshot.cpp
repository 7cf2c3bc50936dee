#include "uSnapshot.h"

#include "uFMXProc.h"
#include "uFrmMain.h"
#include "uPictureFile.h"
#include "uViewport3D.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <stdexcept>

QString SnapshotFileName(const QString& fileName) {
  const QString extension = ExtractFileExt(fileName);
  const TFileFormat* format = FindFileFormat(extension);
  if (format && format->SnapshotChoice) return fileName;
  return fileName.left(fileName.size() - extension.size()) + QStringLiteral(".jpg");
}

QStringList SnapshotFilters() {
  QStringList filters;
  for (const TFileFormat& format : kFileFormats)
    if (format.SnapshotChoice)
      filters << QStringLiteral("%1 (*%2)").arg(QLatin1String(format.DialogName), QLatin1String(format.Ext));
  return filters;
}

bool WriteViewImage(const QString& fileName, const QImage& view, QString& error) {
  return WriteImageFile(fileName, view, kViewJpegQuality, error);
}

void TFrmMain::Snapshot(const QString& AFileName) {
  // The framebuffer holds the 3D view alone, at device-pixel size: the
  // overlays are child widgets and never part of it, so they need not be
  // hidden and the user sees no flicker.
  QImage view;
  {
    Viewport3D1->Widget()->setEnabled(false);
    const auto enable = qScopeGuard([this] { Viewport3D1->Widget()->setEnabled(true); });
    view = Viewport3D1->Grab().convertToFormat(QImage::Format_RGB32);
  }

  const QString target = SnapshotFileName(AFileName);
  QString error;
  if (!WriteViewImage(target, view, error))
    throw std::runtime_error(QCoreApplication::translate("Orbel", "The snapshot cannot be saved to \"%1\": %2")
                                 .arg(target, error)
                                 .toStdString());
}
