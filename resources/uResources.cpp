#include "uResources.h"

#include <QDir>

QStringList ResourcePictureNames() {
  // Read from the registered resources, so that CMakeLists.txt stays the one list.
  return QDir(QStringLiteral(":/")).entryList({QStringLiteral("IMG_*")}, QDir::Files, QDir::Name);
}
