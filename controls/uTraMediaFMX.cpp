/*
 * Binds the transport-bar controls to one TMFPlayer: a track bar that seeks, a volume bar, a
 * play/pause button that also pumps frame captures, and two skip buttons. Each control's Setup
 * parents and shows it, stores the player pointer, and hooks its OnExecute handlers and the
 * player's DurationSet or VolumeSet callbacks to methods here. Until Setup gives a control a
 * player, its handlers return at once. Frames are driven by the player's draw flag: seeks and
 * pauses set it to Once, playing sets it to Continuous, and the play/pause button's OnIdle
 * captures a frame and clears Once. Idle passes can share one TIdleClock so the position is read
 * at most once a pass.
 */
#include "uTraMediaFMX.h"

#include "uDialogs.h"
#include "uEventWait.h"
#include "uMFPlayer.h"
#include "uMFPlayerHelpers.h"
#include "uResourceBitmap.h"

#include <cstdlib>

namespace {

// Distances are taken with std::llabs, so a drag counts in both directions; a move from 5 000 000
// to 5 800 000 does not seek.
constexpr int64_t kSeekStep = 1'000'000;  // a drag seeks once it moved more than 0.1 s

// The bars count volume in whole percent, the player as a fraction.
int64_t ToPercent(float volume) { return static_cast<int64_t>(volume * 100); }
// ToPercent truncates, so a player volume of 0.999 shows as 99 and goes back as 0.99.
float FromPercent(int64_t percent) { return static_cast<float>(percent) / 100; }

void Place(TControl* control, QWidget* parent, int x) {
  control->setParent(parent);
  // Skip buttons pass slot times their width, so slot 2 with 40-pixel buttons lands at x = 80.
  control->move(x, 0);
  control->show();
}

}  // namespace

void ShowErrorMessage(const QString& text) { TDialogs::Current().ShowError(nullptr, text); }

void MovieTogglePlay(TMFPlayer* player, TBitmap* buttonPicture) {
  if (!player || !buttonPicture) return;
  switch (player->State()) {
    case TMediaState::Started:
      MoviePauseDraw(player);
      LoadResourceBitmap(*buttonPicture, QStringLiteral("IMG_MFSTART"));
      break;
    case TMediaState::Paused:
      MovieStartDraw(player);
      LoadResourceBitmap(*buttonPicture, QStringLiteral("IMG_MFPAUSE"));
      break;
    default:
      break;
  }
}

// The first call reads the player, or -1 without one, and starts the timer for SinceRead; later
// calls return that reading even if playback has moved on.
int64_t TIdleClock::Now() {
  if (!FNow) {
    FNow = FPlayer ? FPlayer->CurrentTime() : -1;
    FReadAt.start();
  }
  return *FNow;
}

// Nanoseconds divided by 100 give 100-ns units: 2 500 000 ns elapsed gives 25 000.
int64_t TIdleClock::SinceRead() const { return FNow ? FReadAt.nsecsElapsed() / 100 : 0; }

// ---- track bar ----

TTraMediaTrackFMX::TTraMediaTrackFMX(QWidget* owner) : TTraMediaTrack(owner) {
  // Press and release are bound here; the drag's OnExecute is bound in Setup together with the
  // player.
  OnExecuteDn = [this](QObject*) { TrackExecuteDn(); };
  OnExecuteUp = [this](QObject*) { TrackExecuteUp(); };
}

void TTraMediaTrackFMX::Setup(QWidget* parent, TMFPlayer* mediaPlayer) {
  setParent(parent);
  SetAlign(TAlignLayout::Client);
  show();
  FMediaPlayer = mediaPlayer;
  // The bar's maximum becomes the movie's duration, so the bar's Volume() is a position in the
  // player's time units.
  if (FMediaPlayer) FMediaPlayer->DurationSet = [this](int64_t time) { DurationSet(time); };
  OnExecute = [this](QObject*) { TrackExecute(); };
}

void TTraMediaTrackFMX::DurationSet(int64_t time) { SetMax(time); }

void TTraMediaTrackFMX::OnIdle() {
  TIdleClock clock(FMediaPlayer);
  OnIdle(clock);
}

void TTraMediaTrackFMX::OnIdle(TIdleClock& clock) {
  if (!FMediaPlayer) return;
  if (!isDown) {
    if (FMediaPlayer->DrawFlag() != TCaptureMode::None) {
      const int64_t t = clock.Now();
      // Integer division compares whole seconds: at 10 000 000 per second, t = 25 300 000 and a
      // bar at 24 000 000 both give 2, so the bar stays; t > 0 skips the -1 of no reading.
      if (t > 0 && t / kHnsPerSecond != Volume() / kHnsPerSecond) SetVolume(t);
    }
  } else {
    // While pressed, each idle pass retries the seek that TrackExecute may have skipped because
    // the player could not seek yet.
    TrackExecute();
  }
}

void TTraMediaTrackFMX::TrackExecute() {
  const int64_t v = Volume();
  // LastTrack only moves on a seek that happens, so a later call still measures the whole distance
  // from the last real seek.
  if (!FMediaPlayer || v < 0 || std::llabs(v - LastTrack) <= kSeekStep || !FMediaPlayer->CanSeek()) return;
  FMediaPlayer->SetCurrentTime(v);
  // Once makes the frame pump capture one frame at the new position even while paused.
  FMediaPlayer->SetDrawFlag(TCaptureMode::Once);
  LastTrack = v;
}

void TTraMediaTrackFMX::TrackExecuteDn() {
  if (!FMediaPlayer || FMediaPlayer->FileName().isEmpty()) return;
  // Mute, volume and play state are saved for the release to restore; the drag then runs silent
  // and paused.
  LastVolumeMute = FMediaPlayer->VolumeMute();
  LastVolume = ToPercent(FMediaPlayer->Volume());
  // Silenced by volume, not by the mute flag, which is restored as it was.
  if (!LastVolumeMute) FMediaPlayer->SetVolume(0);
  LastStatePlay = FMediaPlayer->State() == TMediaState::Started;
  if (LastStatePlay) FMediaPlayer->MoviePause();
  FMediaPlayer->SetCurrentTime(Volume());
  // This first seek is the reference the drag's kSeekStep is measured from.
  LastTrack = Volume();
  FMediaPlayer->SetDrawFlag(TCaptureMode::Once);
}

void TTraMediaTrackFMX::TrackExecuteUp() {
  if (!FMediaPlayer || FMediaPlayer->FileName().isEmpty()) return;
  if (Volume() >= 0 && std::llabs(Volume() - LastTrack) > kSeekStep) {
    // The player may still be busy with the last seek; wait for it, but not
    // forever: the release restores the play state either way.
    if (ProcessEventsUntil([this] { return FMediaPlayer->CanSeek(); }, kSeekWaitMs))
      FMediaPlayer->SetCurrentTime(Volume());
  }
  // Continuous keeps the pump capturing on every pass while playing; Once shows the final frame of
  // a paused movie.
  if (LastStatePlay) {
    FMediaPlayer->MovieStart();
    FMediaPlayer->SetDrawFlag(TCaptureMode::Continuous);
  } else {
    FMediaPlayer->SetDrawFlag(TCaptureMode::Once);
  }
  // The volume is written back only when the press zeroed it; the percent round trip turns a saved
  // 0.755 into 75 and back into 0.75.
  if (!LastVolumeMute) FMediaPlayer->SetVolume(FromPercent(LastVolume));
  FMediaPlayer->SetVolumeMute(LastVolumeMute);
}

// ---- volume bar ----

TTraMediaSoundFMX::TTraMediaSoundFMX(QWidget* owner) : TTraMediaSound(owner) {}

void TTraMediaSoundFMX::Setup(QWidget* parent, TMFPlayer* mediaPlayer) {
  setParent(parent);
  SetAlign(TAlignLayout::Left);
  show();
  FMediaPlayer = mediaPlayer;
  // The bar shows 100 until the player reports its volume through VolumeSet.
  SetVolume(100);
  if (FMediaPlayer) FMediaPlayer->VolumeSet = [this](float volume) { VolumeSet(volume); };
  // Press, drag and release all apply the bar's position, and any of them unmutes the player
  // first.
  OnExecute = OnExecuteDn = OnExecuteUp = [this](QObject*) { SoundExecute(); };
}

void TTraMediaSoundFMX::SoundExecute() {
  if (!FMediaPlayer) return;
  if (FMediaPlayer->VolumeMute()) FMediaPlayer->SetVolumeMute(false);
  FMediaPlayer->SetVolume(FromPercent(Volume()));
}

void TTraMediaSoundFMX::VolumeSet(float volume) { SetVolume(ToPercent(volume)); }

void TTraMediaSoundFMX::OnIdle() {
  if (!FMediaPlayer) return;
  // Each pass overwrites the bar with the player's volume, so the bar always shows what the player
  // holds.
  SetVolume(ToPercent(FMediaPlayer->Volume()));
  // A movie without sound is not shown muted: there is nothing to unmute.
  SetMuted(FMediaPlayer->HasAudioVolume() && FMediaPlayer->VolumeMute());
}

// ---- play/pause ----

TTraMediaStartFMX::TTraMediaStartFMX(QWidget* owner) : TTraBtn(owner) {
  LoadResourceBitmap(Bitmap(), QStringLiteral("IMG_MFSTART"));
}

TTraMediaStartFMX::~TTraMediaStartFMX() {
  // The subscription's handler captures this, so it is removed before the button goes.
  if (FSubscription) TMessageManager::DefaultManager().Unsubscribe(FSubscription);
  // The player's session ends with the window's controls.
  if (FMediaPlayer) FMediaPlayer->Shutdown();
  FMediaPlayer = nullptr;
}

void TTraMediaStartFMX::Setup(QWidget* parent, TMFPlayer* mediaPlayer) {
  Place(this, parent, 0);
  FMediaPlayer = mediaPlayer;
  // A zero FSubscription means none yet, so a second Setup does not add a second handler.
  if (!FSubscription)
    FSubscription = TMessageManager::DefaultManager().SubscribeToMessage<TMFMessage>(
        [this](const void* sender, const TMFMessage& message) { OnMFMessage(sender, message); });
  OnExecute = [this](QObject*) { MovieTogglePlay(FMediaPlayer, &Bitmap()); };
}

void TTraMediaStartFMX::OnMFMessage(const void*, const TMFMessage& message) {
  switch (message.Msg()) {
    case TMFMsgType::MFMedia:
      if (!message.Cnt().hr) ShowErrorMessage(tr("An error occurred."));
      break;
    case TMFMsgType::MFEnded:
      if (FMediaPlayer) {
        // The last frame, once; due whatever was captured last (a skip to
        // the end may have stamped the end already).
        FMediaPlayer->SetDrawFlag(TCaptureMode::Once);
        FMediaPlayer->SetDrawTime(-kHnsPerSecond);
      }
      // After the end the button offers start again.
      LoadResourceBitmap(Bitmap(), QStringLiteral("IMG_MFSTART"));
      break;
    default:
      break;
  }
}

void TTraMediaStartFMX::MovieOpened() { LoadResourceBitmap(Bitmap(), QStringLiteral("IMG_MFSTART")); }

void TTraMediaStartFMX::OnIdle() {
  TIdleClock clock(FMediaPlayer);
  OnIdle(clock);
}

void TTraMediaStartFMX::OnIdle(TIdleClock& clock) {
  // The flag first: with nothing to capture the position is not needed.
  if (!FMediaPlayer || FMediaPlayer->DrawFlag() == TCaptureMode::None) return;
  const int64_t t = clock.Now();
  if (!FMediaPlayer->CanMediaIdle(t)) return;
  if (!FMediaPlayer->BitmapCapture()) return;  // tried again on the next pass
  // Once becomes None only after a successful capture, so a failed one is retried; Continuous
  // stays as it is.
  if (FMediaPlayer->DrawFlag() == TCaptureMode::Once) FMediaPlayer->SetDrawFlag(TCaptureMode::None);
  FMediaPlayer->SetDrawTime(t);
}

// ---- skip buttons ----

TTraMediaSkipFMX::TTraMediaSkipFMX(QWidget* owner, const QString& picture, int slot, TSkip skip, int64_t step)
    : TTraBtn(owner), FSlot(slot), FSkip(skip), FStep(step) {
  LoadResourceBitmap(Bitmap(), picture);
}

void TTraMediaSkipFMX::Setup(QWidget* parent, TMFPlayer* mediaPlayer) {
  Place(this, parent, FSlot * width());
  FMediaPlayer = mediaPlayer;
  OnExecute = [this](QObject*) {
    if (FMediaPlayer) FSkip(FMediaPlayer, FStep);
  };
}

// Slot 0 is the play/pause button's; back sits in slot 1 and forward in slot 2, each stepping its
// milliseconds through MSecToHns.
TTraMediaBWardFMX::TTraMediaBWardFMX(QWidget* owner)
    : TTraMediaSkipFMX(owner, QStringLiteral("IMG_MFBWARD"), 1, MovieBackwardDraw, MSecToHns(10000)) {}

TTraMediaFWardFMX::TTraMediaFWardFMX(QWidget* owner)
    : TTraMediaSkipFMX(owner, QStringLiteral("IMG_MFFWARD"), 2, MovieForwardDraw, MSecToHns(30000)) {}
