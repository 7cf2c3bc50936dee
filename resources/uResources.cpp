#include "uResources.h"

QStringList ResourcePictureNames() {
  // Keep in step with the list in CMakeLists.txt.
  return {
      QStringLiteral("IMG_STARTUP"),
      QStringLiteral("IMG_MFSTART"),  QStringLiteral("IMG_MFPAUSE"), QStringLiteral("IMG_MFBWARD"),
      QStringLiteral("IMG_MFFWARD"),  QStringLiteral("IMG_VOLUMEB"), QStringLiteral("IMG_VOLUMEW"),
      QStringLiteral("IMG_OPEN"),     QStringLiteral("IMG_SNAPSHOT"), QStringLiteral("IMG_RESET"),
      QStringLiteral("IMG_BACK"),     QStringLiteral("IMG_NEXT"),
      QStringLiteral("IMG_APPICON"),
  };
}
