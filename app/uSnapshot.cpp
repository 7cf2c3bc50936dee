#include "uSnapshot.h"

#include "uFMXProc.h"
#include "uFrmMain.h"
#include "uViewport3D.h"

#include <QImageWriter>

#include <stdexcept>

QString SnapshotFileName(const QString& fileName) {
  const QString extension = ExtractFileExt(fileName);
  // ASCII letters only fold: a Turkish or other locale must not change ".JPG".
  QString folded = extension;
  for (QChar& c : folded)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  if (folded == u".jpg" || folded == u".bmp") return fileName;
  return fileName.left(fileName.size() - extension.size()) + QStringLiteral(".jpg");
}

void TFrmMain::Snapshot(const QString& AFileName) {
  // The framebuffer holds the 3D view alone, at device-pixel size: the
  // overlays are child widgets and never part of it, so they need not be
  // hidden and the user sees no flicker.
  Viewport3D1->setEnabled(false);
  const QImage view = Viewport3D1->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  Viewport3D1->setEnabled(true);

  const QString target = SnapshotFileName(AFileName);
  const bool bitmap = target.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
  QImageWriter writer(target, bitmap ? "bmp" : "jpeg");
  if (!bitmap) writer.setQuality(kViewJpegQuality);
  if (!writer.write(view))
    throw std::runtime_error(QStringLiteral("The snapshot cannot be saved to \"%1\": %2")
                                 .arg(target, writer.errorString())
                                 .toStdString());
}
