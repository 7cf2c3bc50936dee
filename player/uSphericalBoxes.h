#pragma once
// The spherical-video tags of an MP4 movie: stereo layout and projection
// bounds of its video track, read by the bytes of the file's name. Any thread.

#include "uPanoMetadata.h"

#include <QString>

// Empty (mono, the whole sphere) when the movie carries no such boxes.
TPanoMetadata ReadMovieMetadata(const QString& fileName);
