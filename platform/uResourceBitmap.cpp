/*
 * Reads a picture compiled into the program's Qt resources and decodes it into a bitmap; either
 * failure becomes an exception.
 */
#include "uResourceBitmap.h"

#include <QFile>

#include <stdexcept>

bool LoadResourceBitmap(TBitmap& bitmap, const QString& resName) {
  QFile resource(QStringLiteral(":/") + resName);
  if (!resource.open(QIODevice::ReadOnly))
    throw std::runtime_error("Resource " + resName.toStdString() + " not found");
  if (!bitmap.LoadFromData(resource.readAll()))
    throw std::runtime_error("Resource " + resName.toStdString() + " cannot be decoded");
  return true;
}
