#pragma once
// The spherical-video tags of an MP4 movie: stereo layout and projection
// bounds of its video track, read by the bytes of the file's name. Any thread.
//
// Read from the first video track: Spherical Video V2's st3d (stereo mode)
// and sv3d/proj with an equirectangular projection (prhd pose, equi
// bounds), in the track's first sample entry; else V1's uuid box in the
// track, whose GSpherical XML gives the stereo mode, a cropped area (turned
// into bounds) and the initial view. A cube map or mesh projection is not
// drawn by this viewer: its proj box is ignored.
//
// Pose: V2's yaw turns counter-clockwise about the up axis, GPano's heading
// is a compass heading (clockwise seen from above), so PoseHeading = -yaw;
// pitch (up is positive) and roll are taken as they are. Unlike a GPano
// picture, which opens on its own centre, a posed movie opens facing the
// world's front: its initial heading is 0 unless V1's XML gives one.

#include "uPanoMetadata.h"

#include <QString>

#include <cstdint>
#include <vector>

// Empty (mono, the whole sphere) when the movie carries no such boxes.
TPanoMetadata ReadMovieMetadata(const QString& fileName);

// The same from a movie box held in memory (header included), or a whole file.
TPanoMetadata ReadMovieBoxMetadata(const std::vector<uint8_t>& moov);
