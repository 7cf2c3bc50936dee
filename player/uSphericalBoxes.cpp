#include "uSphericalBoxes.h"

TPanoMetadata ReadMovieMetadata(const QString&) { return {}; }
