#pragma once
// Transport actions that also decide which frames reach the sphere's texture
// (DrawFlag, DrawTime), so callers never set the capture fields by hand.
// GUI thread only.

#include "uMFPlayer.h"

#include <QString>

#include <cstdint>

constexpr int64_t MSecToHns(uint64_t ms) { return static_cast<int64_t>(ms * (kHnsPerSecond / 1000)); }

// Opens the movie, seeks to its start and has its first frame captured once.
// Afterwards the player's FileName is empty exactly when the open failed.
void MovieOpen(TMFPlayer* player, const QString& fileName);
// The same with the file resolved beforehand (TMFPlayer::Prober), for a
// caller that probed away from the GUI thread. Unlike the form above it lets
// no other events run meanwhile.
void MovieOpen(TMFPlayer* player, const QString& fileName, const TMovieProbe& probe);

bool MovieStartDraw(TMFPlayer* player);
bool MoviePauseDraw(TMFPlayer* player);
bool MovieForwardDraw(TMFPlayer* player, int64_t time);
bool MovieBackwardDraw(TMFPlayer* player, int64_t time);
