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
  // Qt's case-insensitive compare folds without the locale: a Turkish one must not change ".JPG".
  for (const char* kept : {".jpg", ".bmp"})
    if (extension.compare(QLatin1String(kept), Qt::CaseInsensitive) == 0) return fileName;
  return fileName.left(fileName.size() - extension.size()) + QStringLiteral(".jpg");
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
    Viewport3D1->setEnabled(false);
    const auto enable = qScopeGuard([this] { Viewport3D1->setEnabled(true); });
    view = Viewport3D1->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }

  const QString target = SnapshotFileName(AFileName);
  QString error;
  if (!WriteViewImage(target, view, error))
    throw std::runtime_error(QCoreApplication::translate("Orbel", "The snapshot cannot be saved to \"%1\": %2")
                                 .arg(target, error)
                                 .toStdString());
}
