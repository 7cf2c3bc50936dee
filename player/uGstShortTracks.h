#pragma once
// GStreamer's MP4 demuxer leaves out every track shorter than a fifth of the
// movie, taking it for a trailer's preview picture. A song with its cover as
// one still video frame would then show nothing. For such files the media
// header's duration of each short video track is patched, on its way from
// the file into the demuxer, to the movie's length; the track's samples and
// timing are left as they are.

// The patches come from the movie box reader (uMovieBoxes.h).

#include <gst/gst.h>

#include <string>

// Has the source that owner (a playbin or a discoverer) sets up read uri
// through those patches; false, doing nothing, when uri needs none.
bool KeepShortVideoTracks(GObject* owner, const std::string& uri);
// The same for a source element made by hand.
bool PatchShortVideoTracks(GstElement* source, const std::string& uri);
