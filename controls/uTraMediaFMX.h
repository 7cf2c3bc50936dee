#pragma once
// The five controls of the movie transport bar, bound to the player: track
// bar, volume bar, play/pause and the two skip buttons. GUI thread only; the
// player is not owned (but the play/pause button shuts it down when it goes).
// Every control copes with an empty player: it then does nothing.

#include "uTraMediaBaseFMX.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <optional>

class TBitmap;
class TMFPlayer;

// A modal error box with one OK button.
void ShowErrorMessage(const QString& text);

// Pauses a playing movie or starts a paused one, and shows on the button's
// picture what its next press will do; any other state changes nothing.
void MovieTogglePlay(TMFPlayer* player, TBitmap* buttonPicture);

// The player's position for one idle pass: read when first asked for, then
// kept, as each read is a lock and a query of the pipeline.
class TIdleClock {
 public:
  explicit TIdleClock(TMFPlayer* player) : FPlayer(player) {}
  // The position, -1 when none can be read.
  int64_t Now();
  // 100-ns units of wall time since Now() first read the position (0 before).
  int64_t SinceRead() const;

 private:
  TMFPlayer* FPlayer;
  std::optional<int64_t> FNow;
  QElapsedTimer FReadAt;
};

class TTraMediaTrackFMX : public TTraMediaTrack {
  Q_OBJECT

 public:
  explicit TTraMediaTrackFMX(QWidget* owner = nullptr);

  void Setup(QWidget* parent, TMFPlayer* mediaPlayer);
  TMFPlayer* MediaPlayer() const { return FMediaPlayer; }

  void DurationSet(int64_t time);
  // Follows the playing position once per second of movie time; during a
  // press retries the seek the pointer asks for.
  void OnIdle(TIdleClock& clock);
  void OnIdle();

  // How long a release waits for the player to be able to seek.
  static constexpr int kSeekWaitMs = 2000;

 private:
  void TrackExecute();
  void TrackExecuteDn();
  void TrackExecuteUp();

  TMFPlayer* FMediaPlayer = nullptr;
  // one drag
  bool LastVolumeMute = false;
  int64_t LastVolume = 0;  // percent
  bool LastStatePlay = false;
  int64_t LastTrack = 0;
};

class TTraMediaSoundFMX : public TTraMediaSound {
  Q_OBJECT

 public:
  explicit TTraMediaSoundFMX(QWidget* owner = nullptr);

  void Setup(QWidget* parent, TMFPlayer* mediaPlayer);
  TMFPlayer* MediaPlayer() const { return FMediaPlayer; }

  void VolumeSet(float volume);
  void OnIdle();

 private:
  void SoundExecute();

  TMFPlayer* FMediaPlayer = nullptr;
};

class TTraMediaStartFMX : public TTraBtn {
  Q_OBJECT

 public:
  explicit TTraMediaStartFMX(QWidget* owner = nullptr);
  ~TTraMediaStartFMX() override;

  void Setup(QWidget* parent, TMFPlayer* mediaPlayer);
  TMFPlayer* MediaPlayer() const { return FMediaPlayer; }

  // A movie was just opened: it comes to rest paused, so the next press plays.
  void MovieOpened();

  // The frame pump: captures the frame on screen into the sphere's texture
  // when one is due.
  void OnIdle(TIdleClock& clock);
  void OnIdle();

 private:
  void OnMFMessage(const void* sender, const class TMFMessage& message);

  TMFPlayer* FMediaPlayer = nullptr;
  int FSubscription = 0;
};

// A skip button: seeks a fixed step from the position, in the given slot of the strip.
class TTraMediaSkipFMX : public TTraBtn {
  Q_OBJECT

 public:
  void Setup(QWidget* parent, TMFPlayer* mediaPlayer);
  TMFPlayer* MediaPlayer() const { return FMediaPlayer; }

 protected:
  using TSkip = bool (*)(TMFPlayer* player, int64_t step);
  TTraMediaSkipFMX(QWidget* owner, const QString& picture, int slot, TSkip skip, int64_t step);

 private:
  TMFPlayer* FMediaPlayer = nullptr;
  int FSlot;
  TSkip FSkip;
  int64_t FStep;
};

// 10 s back.
class TTraMediaBWardFMX : public TTraMediaSkipFMX {
  Q_OBJECT

 public:
  explicit TTraMediaBWardFMX(QWidget* owner = nullptr);
};

// 30 s ahead.
class TTraMediaFWardFMX : public TTraMediaSkipFMX {
  Q_OBJECT

 public:
  explicit TTraMediaFWardFMX(QWidget* owner = nullptr);
};
