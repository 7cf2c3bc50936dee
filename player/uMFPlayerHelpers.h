#pragma once
// Transport actions that also decide which frames reach the sphere's texture
// (DrawFlag, DrawTime), so callers never set the capture fields by hand.
// GUI thread only.

#include "uBitmap.h"
#include "uMFPlayer.h"

#include <QString>

#include <cstdint>

constexpr int64_t MSecToHns(uint64_t ms) { return static_cast<int64_t>(ms * 10'000); }

// A modal error box with one OK button.
void ShowErrorMessage(const QString& text);

// Opens the movie, seeks to its start and has its first frame captured once.
// Afterwards the player's FileName is empty exactly when the open failed.
void MovieOpen(TMFPlayer* player, const QString& fileName);

bool MovieStartDraw(TMFPlayer* player);
bool MoviePauseDraw(TMFPlayer* player);
// Pauses a playing movie or starts a paused one, and shows on the button's
// picture what its next press will do; any other state changes nothing.
void MovieTogglePlay(TMFPlayer* player, TBitmap* buttonPicture);
bool MovieForwardDraw(TMFPlayer* player, int64_t time);
bool MovieBackwardDraw(TMFPlayer* player, int64_t time);
