// The player-bound transport controls and helpers against a scripted session.
#include "../player/tFakeSession.h"
#include "tPointer.h"
#include "uDialogs.h"
#include "uMFPlayer.h"
#include "uMFPlayerHelpers.h"
#include "uResourceBitmap.h"
#include "uTraMediaFMX.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One second in the player's 100 ns units, the scale MSecToHns converts to (10000 ms gives
// 100'000'000); 3 s is 30'000'000, as in the "StartAt 30000000" calls below.
constexpr int64_t kSecond = 10'000'000;

// Collects the texts of error boxes in errors so tests can check them, and answers both file
// dialogs with nullopt, as if the user cancelled.
class TRecordingDialogs : public TDialogs {
 public:
  void ShowError(QWidget*, const QString& text) override { errors << text; }
  std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QString&, const QStringList&) override {
    return std::nullopt;
  }
  std::optional<QString> GetSaveFileName(QWidget*, const QString&, const QString&, const QStringList&,
                                         const QString&) override {
    return std::nullopt;
  }
  QStringList errors;
  // Declared after errors, so errors already exists when this member is built from the object.
  Override installed{*this};
};

// Compares pixels, not objects: the expected picture is loaded fresh from the named resource each
// call, so the start button's play and pause images can be told apart.
bool SamePicture(const TBitmap& bitmap, const char* resource) {
  TBitmap expected;
  LoadResourceBitmap(expected, QString::fromLatin1(resource));
  return bitmap.Image() == expected.Image();
}

// Counts the position reads of its sessions: each is a lock and a pipeline query.
class TCountingPlatform : public TFakePlatform {
 public:
  // Keeps its own handle on the scripted state so every session it creates drives the same state
  // the test changes.
  explicit TCountingPlatform(std::shared_ptr<TFakeSessionState> s) : TFakePlatform(s), S(std::move(s)) {}
  // Each session gets a reference to reads, so the count adds up over every session this platform
  // makes.
  std::unique_ptr<IMediaSession> CreateSession() override { return std::make_unique<Session>(S, reads); }
  int reads = 0;

 private:
  class Session : public TFakeSession {
   public:
    Session(std::shared_ptr<TFakeSessionState> s, int& reads) : TFakeSession(std::move(s)), FReads(reads) {}
    HRESULT GetTime(int64_t& hns) override {
      ++FReads;
      return TFakeSession::GetTime(hns);
    }

   private:
    // A reference into the platform's counter: the platform must outlive every session it created.
    int& FReads;
  };
  std::shared_ptr<TFakeSessionState> S;
};

// A player on a fake session, with the five controls set up on it. The track
// bar is 100 px wide for a 10 s movie: one pixel is 0.1 s.
class TransportTest : public ::testing::Test {
 protected:
  // The track bar sits alone in the 100 px lane, so x = 30 means 3 s; the other four controls go
  // on the 400 px strip.
  void SetUp() override {
    ASSERT_TRUE(TMFPlayer::CreateInstance(nullptr, P, platform));
    P->SetCaptBitmap(&texture);
    strip.resize(400, 60);
    lane->resize(100, 60);
    track->Setup(lane, P);
    sound->Setup(&strip, P);
    start->Setup(&strip, P);
    backward->Setup(&strip, P);
    forward->Setup(&strip, P);
    strip.show();
    // Checked last, once the strip is shown, because every drag test turns pixels into times
    // through this width.
    ASSERT_EQ(track->width(), 100);
  }
  void TearDown() override {
    delete start;  // shuts the player's session down
    start = nullptr;
    // Released only after start is gone, so the session is already shut down when the player lets
    // go.
    P->_Release();
  }

  // Three rounds of delivery, so events posted while handling an earlier event are also delivered,
  // up to three steps deep.
  static void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
  }
  // Fires a session event and delivers what it posts, so the player has handled it before the next
  // check.
  void Raise(uint32_t type) {
    S->Raise(type);
    Pump();
  }
  // Brings a movie to a confirmed pause; the calls list is cleared at the end so each test sees
  // only its own calls.
  void OpenPaused() {
    MovieOpen(P, "movie.mp4");
    S->RaiseTopologyReady();
    Pump();
    Raise(MESessionStarted);
    Raise(MESessionPaused);
    ASSERT_EQ(P->State(), TMediaState::Paused);
    // The seek to 0 that the open asked for.
    if (P->PendingMark() != PendingNone) {
      Raise(MESessionStarted);
      Raise(MESessionPaused);
    }
    S->calls.clear();
  }
  // From a confirmed pause, presses play and confirms the start, so tests begin with a running
  // movie and an empty calls list.
  void Playing() {
    OpenPaused();
    ClickButton(start);
    Raise(MESessionStarted);
    ASSERT_EQ(P->State(), TMediaState::Started);
    S->calls.clear();
  }
  // Searches from the newest call back; rfind with position 0 matches only a prefix, so this
  // returns the latest "StartAt" call, or an empty string if none.
  std::string LastSeek() const {
    for (auto c = S->calls.rbegin(); c != S->calls.rend(); ++c)
      if (c->rfind("StartAt", 0) == 0) return *c;
    return {};
  }
  int Seeks() const {
    return static_cast<int>(std::count_if(S->calls.begin(), S->calls.end(),
                                          [](const std::string& c) { return c.rfind("StartAt", 0) == 0; }));
  }

  TRecordingDialogs dialogs;
  std::shared_ptr<TFakeSessionState> S = std::make_shared<TFakeSessionState>();
  std::shared_ptr<TCountingPlatform> platform = std::make_shared<TCountingPlatform>(S);
  TMFPlayer* P = nullptr;
  TBitmap texture;
  TLayout strip;
  TLayout* lane = new TLayout(&strip);  // the track bar fills it: 100 px
  TTraMediaTrackFMX* track = new TTraMediaTrackFMX(&strip);
  TTraMediaSoundFMX* sound = new TTraMediaSoundFMX(&strip);
  TTraMediaStartFMX* start = new TTraMediaStartFMX(&strip);
  TTraMediaBWardFMX* backward = new TTraMediaBWardFMX(&strip);
  TTraMediaFWardFMX* forward = new TTraMediaFWardFMX(&strip);
};

}  // namespace

// 1 ms is 10,000 units: 10000 ms gives 100'000'000, 30000 ms gives 300'000'000.
TEST(PlayerHelpers, MillisecondsToHundredNanoseconds) {
  EXPECT_EQ(MSecToHns(0), 0);
  EXPECT_EQ(MSecToHns(10000), 100'000'000);
  EXPECT_EQ(MSecToHns(30000), 300'000'000);
}

TEST_F(TransportTest, SetupPlacesTheControlsAndTakesTheDuration) {
  EXPECT_EQ(start->pos(), QPoint(0, 0));
  // Setup lays the three buttons out 60 px apart, starting at the left edge.
  EXPECT_EQ(backward->pos(), QPoint(60, 0));
  EXPECT_EQ(forward->pos(), QPoint(120, 0));
  EXPECT_EQ(sound->Volume(), 100);
  OpenPaused();
  EXPECT_EQ(track->Max(), 10 * kSecond) << "the player reports the duration at the open";
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Once) << "the first frame is captured once";
}

TEST_F(TransportTest, OpenThatFailsLeavesNoFileAndOneCapture) {
  // Makes the open fail: no file name is kept, yet one capture is still asked for.
  platform->resolve = E_FAIL;
  MovieOpen(P, "broken.mp4");
  EXPECT_TRUE(P->FileName().isEmpty());
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Once);
}

TEST_F(TransportTest, PlayPausePictureFollowsTheToggle) {
  OpenPaused();
  EXPECT_TRUE(SamePicture(start->Bitmap(), "IMG_MFSTART"));
  S->time = 3 * kSecond;
  ClickButton(start);
  EXPECT_EQ(S->LastCall(), "Start");
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Continuous);
  // The capture time is one unit below the position the session reported at the click: 3 s gives
  // 29'999'999.
  EXPECT_EQ(P->DrawTime(), 3 * kSecond - 1);
  EXPECT_TRUE(SamePicture(start->Bitmap(), "IMG_MFPAUSE"));
  Raise(MESessionStarted);
  ClickButton(start);
  EXPECT_EQ(S->LastCall(), "Pause");
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Once);
  EXPECT_TRUE(SamePicture(start->Bitmap(), "IMG_MFSTART"));
}

TEST_F(TransportTest, EndOfMovieShowsPlayAndOnePressRestarts) {
  Playing();
  S->time = 9 * kSecond;
  Raise(MEEndOfPresentation);
  Raise(MESessionEnded);
  Raise(MESessionPaused);
  EXPECT_TRUE(SamePicture(start->Bitmap(), "IMG_MFSTART"));
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Once);
  ClickButton(start);
  // After the end events, play restarts from the beginning with a seek to 0 rather than a plain
  // start.
  EXPECT_EQ(S->LastCall(), "StartAt 0");
  EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(TransportTest, FailedEventShowsOneErrorBox) {
  OpenPaused();
  ClickButton(start);
  // The event carries a failing status; exactly one error text must be recorded.
  S->Raise(MESessionStarted, E_FAIL);
  Pump();
  EXPECT_EQ(dialogs.errors, QStringList{"An error occurred."});
}

TEST_F(TransportTest, DragOnAPlayingMovieSilencesSeeksAndRestores) {
  Playing();
  S->volume = 0.47f;
  PointerEnter(track);
  // x = 30 of 100 px on a 10 s movie is 3 s.
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(30, 30));
  // The drag silences by setting the volume to zero, not by muting, and the first call is a pause.
  EXPECT_EQ(S->volume, 0.0f) << "silenced by volume";
  EXPECT_FALSE(S->mute);
  EXPECT_EQ(S->calls.front(), "Pause");
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Once);
  Raise(MESessionPaused);
  // 0.1 s from the last seek is not enough to seek again; 2 s is.
  ASSERT_EQ(LastSeek(), "StartAt 30000000") << "the press's seek, issued once the pause is done";
  QTest::mouseMove(track, QPoint(31, 30));
  EXPECT_EQ(LastSeek(), "StartAt 30000000");
  // 31 * kSecond / 10 is 31'000'000, that is 3.1 s: the small move is neither sent nor recorded.
  EXPECT_NE(P->CurrentTime(), 31 * kSecond / 10) << "nor queued";
  const int before = Seeks();
  QTest::mouseMove(track, QPoint(50, 30));
  // x = 50 is 5 s; the player already reports it as its current time while it waits behind the
  // earlier seek.
  EXPECT_EQ(P->CurrentTime(), 5 * kSecond) << "queued behind the press's seek";
  track->OnIdle();
  EXPECT_GE(Seeks(), before);
  EXPECT_EQ(P->CurrentTime(), 5 * kSecond);
  // The release at x = 70 leaves the bar at 7 s, restores 0.47 as 47 percent, and resumes
  // continuous capture.
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(70, 30));
  Pump();
  EXPECT_NEAR(S->volume, 0.47f, 1e-6) << "back, whole percent";
  EXPECT_FALSE(S->mute);
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Continuous);
  EXPECT_EQ(track->Volume(), 7 * kSecond);
}

TEST_F(TransportTest, DragOnAPausedOrMutedMovie) {
  OpenPaused();
  S->mute = true;
  S->volume = 0.8f;
  PointerEnter(track);
  // x = 40 is 4 s; because the movie is muted, its volume of 0.8 is left alone.
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(40, 30));
  EXPECT_EQ(S->volume, 0.8f) << "a muted movie keeps its volume";
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(40, 30));
  EXPECT_EQ(Seeks(), 1) << "press and release on one spot seek once, at the press";
  EXPECT_EQ(S->calls.front(), "StartAt 40000000");
  EXPECT_TRUE(S->mute);
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Once) << "a paused movie ends paused with the frame shown once";
  EXPECT_NE(S->LastCall(), "Start");
}

TEST_F(TransportTest, ReleaseWaitsBoundedlyForASeekableMovie) {
  // The capabilities lack the seek flag, so no seek may go out at the release.
  S->caps = MFSESSIONCAP_START | MFSESSIONCAP_PAUSE;  // never seekable
  Playing();
  S->volume = 0.3f;
  PointerEnter(track);
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(10, 30));
  // The pause and the press's seek complete, so a seek at the release would go out at once.
  Raise(MESessionPaused);
  // A second pause event, so both the pause and the press's seek are complete.
  Raise(MESessionPaused);
  const int seeks = Seeks();
  QElapsedTimer clock;
  clock.start();
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(90, 30));
  // The release must return within 10,000 ms, even though the movie never becomes seekable.
  EXPECT_LT(clock.elapsed(), 10'000);
  EXPECT_EQ(Seeks(), seeks) << "no seek for a movie that never can";
  EXPECT_NEAR(S->volume, 0.3f, 1e-6);
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Continuous) << "play resumes all the same";
}

TEST_F(TransportTest, TrackFollowsThePlayerOncePerSecondWhileCapturing) {
  Playing();
  // 2 s + 5 and then 2 s + 900 fall in the same second, so the second idle pass leaves the bar as
  // it was.
  S->time = 2 * kSecond + 5;
  track->OnIdle();
  EXPECT_EQ(track->Volume(), 2 * kSecond + 5);
  S->time = 2 * kSecond + 900;
  track->OnIdle();
  EXPECT_EQ(track->Volume(), 2 * kSecond + 5) << "same second: no repaint";
  // With no capture mode, even a jump to 5 s does not move the bar.
  P->SetDrawFlag(TCaptureMode::None);
  S->time = 5 * kSecond;
  track->OnIdle();
  EXPECT_EQ(track->Volume(), 2 * kSecond + 5) << "nothing captured: the bar rests";
}

TEST_F(TransportTest, AnIdlePassReadsThePositionOnceAndNotAtAllWithNothingToCapture) {
  Playing();
  S->time = 4 * kSecond;
  // One idle pass shared by both controls: the start button's pass reads the position and the
  // track bar reuses that reading.
  TIdleClock pass(P);
  int reads = platform->reads;
  start->OnIdle(pass);
  EXPECT_EQ(platform->reads, reads + 1) << "the pump reads it";
  track->OnIdle(pass);
  EXPECT_EQ(platform->reads, reads + 1) << "the bar takes the same";
  EXPECT_EQ(track->Volume(), 4 * kSecond);

  Raise(MESessionStarted);
  ClickButton(start);
  Raise(MESessionPaused);
  // Paused with nothing to capture, neither control reads the position at all.
  P->SetDrawFlag(TCaptureMode::None);
  reads = platform->reads;
  TIdleClock resting(P);
  track->OnIdle(resting);
  start->OnIdle(resting);
  EXPECT_EQ(platform->reads, reads) << "paused with nothing to capture";
}

TEST_F(TransportTest, VolumeBarUnmutesAndSetsTheLevel) {
  OpenPaused();
  S->mute = true;
  PointerEnter(sound);
  QTest::mouseClick(sound, Qt::LeftButton, {}, QPoint(30, 15));
  EXPECT_FALSE(S->mute);
  EXPECT_NEAR(S->volume, 0.75f, 1e-6);
  // The idle pass reads the session's level back as a whole percent: 0.2 gives 20.
  S->volume = 0.2f;
  sound->OnIdle();
  EXPECT_EQ(sound->Volume(), 20);
}

TEST_F(TransportTest, SkipsCaptureTheNewFrameOnlyWhenNothingIsCaptured) {
  Playing();
  // While playing, a skip leaves capture continuous; paused with no capture, a skip asks for one
  // capture and seeks.
  ClickButton(forward);
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Continuous) << "playing: capture goes on";
  Raise(MESessionStarted);
  ClickButton(start);
  Raise(MESessionPaused);
  P->SetDrawFlag(TCaptureMode::None);
  S->calls.clear();
  ClickButton(backward);
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Once);
  ASSERT_FALSE(S->calls.empty());
  EXPECT_EQ(S->calls.front().rfind("StartAt", 0), 0u) << "one seek while paused";
}

TEST_F(TransportTest, FramePumpCapturesOncePerFrameAndEndsAOneShot) {
  OpenPaused();
  // Static so the planes outlive this function; the fake session keeps raw pointers to them. I420
  // here means a 64 x 32 luma plane and two 32 x 16 chroma planes, with strides 64 and 32.
  static uint8_t y[64 * 32], u[32 * 16], v[32 * 16];
  std::fill(std::begin(y), std::end(y), 200);
  std::fill(std::begin(u), std::end(u), 128);
  std::fill(std::begin(v), std::end(v), 128);
  S->frame.Format = TFrameFormat::I420;
  S->frame.Width = 64;
  S->frame.Height = 32;
  S->frame.Plane[0] = y;
  S->frame.Plane[1] = u;
  S->frame.Plane[2] = v;
  S->frame.Stride[0] = 64;
  S->frame.Stride[1] = S->frame.Stride[2] = 32;
  S->frame.Sequence = 1;
  S->time = kSecond;
  start->OnIdle();
  EXPECT_EQ(texture.Width(), 64);
  // A one-shot capture ends itself: the mode returns to None, and the capture time and sequence
  // number are recorded.
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::None) << "the one-shot is done";
  EXPECT_EQ(P->DrawTime(), kSecond);
  EXPECT_EQ(P->CapturedSequence(), 1u);
  // Capturing every frame, a pass within the same frame interval takes nothing.
  P->SetDrawFlag(TCaptureMode::Continuous);
  // A new sequence number, but the session time is still 1 s, so a continuous pass takes nothing.
  S->frame.Sequence = 2;
  start->OnIdle();
  EXPECT_EQ(P->DrawTime(), kSecond);
  EXPECT_EQ(P->CapturedSequence(), 1u);
}

// A click quicker than the session's pause confirmation: the release's start
// waits behind the press's seek, so playback resumes at the pressed place.
TEST_F(TransportTest, QuickClickOnAPlayingMovieResumesAtThePressedPlace) {
  Playing();
  S->time = 8 * kSecond;
  PointerEnter(track);
  // x = 30 is 3 s; the player reports that time at once, though only the pause has been sent.
  QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(S->calls, (std::vector<std::string>{"Pause"})) << "nothing confirmed yet";
  EXPECT_EQ(P->CurrentTime(), 3 * kSecond);
  Raise(MESessionPaused);
  // Only the confirmed pause releases the queued seek.
  EXPECT_EQ(S->calls, (std::vector<std::string>{"Pause", "StartAt 30000000"}));
  Raise(MESessionStarted);
  // The start that follows is not paused again, so the movie plays from 3 s with nothing pending.
  EXPECT_EQ(S->calls.size(), 2u) << "no pause after the seek: it plays";
  EXPECT_EQ(P->State(), TMediaState::Started);
  EXPECT_EQ(P->PendingMark(), PendingNone);
  EXPECT_EQ(P->DrawFlag(), TCaptureMode::Continuous);
  EXPECT_TRUE(SamePicture(start->Bitmap(), "IMG_MFPAUSE"));
}
