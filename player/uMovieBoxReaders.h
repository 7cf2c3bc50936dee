#pragma once
// Our own readers of a movie's boxes, as the decoding helper runs them on
// the descriptor it was given (through the file opener seam): the short
// video tracks' patches and, with the spherical tags (uSphericalBoxes.h),
// the whole answer the viewer asks for.

#include "uMovieBoxes.h"

#include <QString>

#include <vector>

// GStreamer's MP4 demuxer leaves out every video track shorter than a fifth
// of the movie; the patches give each such track the movie's length. None
// for any other file, one without short video tracks, or one that cannot be
// read. Reads only box headers and the movie box, whose size is bounded.
std::vector<TBytePatch> FindShortVideoTracks(const QString& fileName);

// Tags and patches of one movie.
TMovieBoxes ParseMovieBoxes(const QString& fileName);
