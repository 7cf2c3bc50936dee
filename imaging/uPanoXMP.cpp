#include "uPanoXMP.h"

TPanoMetadata ReadPictureMetadata(const QString&) { return {}; }
