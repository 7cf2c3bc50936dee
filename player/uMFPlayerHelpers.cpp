#include "uMFPlayerHelpers.h"

#include <QCoreApplication>

void MovieOpen(TMFPlayer* player, const QString& fileName) {
  if (!player) return;
  player->SetDrawFlag(TCaptureMode::None);  // nothing is captured while the movie opens
  QCoreApplication::processEvents();
  player->SetDrawTime(-kHnsPerSecond);
  player->SetFileName(fileName);
  player->SetCurrentTime(0);  // fails quietly when the open failed
  player->SetDrawFlag(TCaptureMode::Once);
}

void MovieOpen(TMFPlayer* player, const QString& fileName, const TMovieProbe& probe) {
  if (!player) return;
  player->SetDrawFlag(TCaptureMode::None);
  player->SetDrawTime(-kHnsPerSecond);
  player->OpenURL(fileName, probe);
  player->SetCurrentTime(0);
  player->SetDrawFlag(TCaptureMode::Once);
}

bool MovieStartDraw(TMFPlayer* player) {
  // Capture resumes once playback has moved on by more than a frame.
  player->SetDrawTime(player->CurrentTime() - 1);
  const bool result = player->MovieStart();
  player->SetDrawFlag(TCaptureMode::Continuous);
  return result;
}

bool MoviePauseDraw(TMFPlayer* player) {
  const bool result = player->MoviePause();
  player->SetDrawFlag(TCaptureMode::Once);  // the frame where playback stopped
  return result;
}

namespace {

bool AfterSkip(TMFPlayer* player, bool result) {
  // A paused movie shows the frame at the new place once; a playing one goes on.
  if (player->DrawFlag() == TCaptureMode::None) player->SetDrawFlag(TCaptureMode::Once);
  return result;
}

}  // namespace

bool MovieForwardDraw(TMFPlayer* player, int64_t time) { return AfterSkip(player, player->MovieForward(time)); }

bool MovieBackwardDraw(TMFPlayer* player, int64_t time) { return AfterSkip(player, player->MovieBackward(time)); }
