#pragma once
// What a movie file holds, read from its container alone: no decoder runs
// and no sink waits for a frame, so the probe takes as long as reading the
// headers does.

#include "uMediaSession.h"

#include <string>

// uri as GStreamer takes it. S_OK with info filled; MF_E_TOPO_CODEC_NOT_FOUND
// when a sound or picture stream has no decoder here; MF_E_INVALID_FILE_FORMAT
// when the file is no movie with sound or pictures; E_TIMEOUT when the file
// did not tell within the bound (a stuck network share).
HRESULT ProbeMediaFile(const std::string& uri, TMediaInfo& info);
