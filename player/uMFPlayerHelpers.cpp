#include "uMFPlayerHelpers.h"

#include <QCoreApplication>

void MovieOpen(TMFPlayer* player, const QString& fileName) {
  if (!player) return;
  player->SetDrawFlag(TMFPlayer::kDrawNone);  // nothing is captured while the movie opens
  QCoreApplication::processEvents();
  player->SetDrawTime(-TMFPlayer::kHnsPerSecond);
  player->SetFileName(fileName);
  player->SetCurrentTime(0);  // fails quietly when the open failed
  player->SetDrawFlag(TMFPlayer::kDrawOnce);
}

bool MovieStartDraw(TMFPlayer* player) {
  // Capture resumes once playback has moved on by more than a frame.
  player->SetDrawTime(player->CurrentTime() - 1);
  const bool result = player->MovieStart();
  player->SetDrawFlag(TMFPlayer::kDrawContinuous);
  return result;
}

bool MoviePauseDraw(TMFPlayer* player) {
  const bool result = player->MoviePause();
  player->SetDrawFlag(TMFPlayer::kDrawOnce);  // the frame where playback stopped
  return result;
}

namespace {

bool AfterSkip(TMFPlayer* player, bool result) {
  // A paused movie shows the frame at the new place once; a playing one goes on.
  if (player->DrawFlag() == TMFPlayer::kDrawNone) player->SetDrawFlag(TMFPlayer::kDrawOnce);
  return result;
}

}  // namespace

bool MovieForwardDraw(TMFPlayer* player, int64_t time) { return AfterSkip(player, player->MovieForward(time)); }

bool MovieBackwardDraw(TMFPlayer* player, int64_t time) { return AfterSkip(player, player->MovieBackward(time)); }
