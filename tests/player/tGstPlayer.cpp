// The player on GStreamer, with short movies made by gst-launch-1.0 for the
// run. Every wait is bounded.
#include "tMovies.h"
#include "uEventWait.h"
#include "uGstPlatform.h"
#include "uMFPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

namespace {

constexpr int64_t Second = 10'000'000;

// Processes Qt events until pred holds or the time is up.
bool WaitFor(const std::function<bool()>& pred, int ms = 15000) { return ProcessEventsUntil(pred, ms, 2); }

bool Launch(const QString& pipeline) {
  QProcess process;
  process.start("gst-launch-1.0", QStringList{"-q", "-e"} + QProcess::splitCommand(pipeline));
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// The movies, made once per build (shared by the test processes) next to
// the test executable: made in a scratch folder, then renamed into place.
class Movies {
 public:
  static Movies& Get() {
    static Movies movies;
    return movies;
  }
  bool ok = false;
  QString av, audio, yuv444, subtitled, oddSubtitles, text, empty, truncated, noDecoder, missing;

 private:
  Movies() {
    if (QStandardPaths::findExecutable("gst-launch-1.0").isEmpty()) return;
    const QString base = QCoreApplication::applicationDirPath();
    const QString ready = base + "/player-movies-1";
    if (!QFile::exists(ready + "/done")) {
      QTemporaryDir work(base + "/player-movies-XXXXXX");
      if (!work.isValid() || !Make(work.path() + "/")) return;
      QFile done(work.path() + "/done");
      done.open(QIODevice::WriteOnly);
      done.close();
      // Another test process may have been quicker; then its movies serve.
      if (QDir().rename(work.path(), ready)) work.setAutoRemove(false);
    }
    if (!QFile::exists(ready + "/done")) return;
    const QString d = ready + "/";
    av = d + "av.mp4";
    audio = d + "audio.mp4";
    yuv444 = d + "yuv444.mp4";
    subtitled = d + "subtitled.mp4";
    oddSubtitles = d + "oddsubtitles.mp4";
    text = d + "notes.mp4";
    empty = d + "empty.mp4";
    truncated = d + "truncated.mp4";
    noDecoder = d + "nodecoder.mp4";
    missing = d + "missing.mp4";
    ok = true;
  }

  static bool Make(const QString& d) {
    // SMPTE bars, 20 pixels wide, scrolled left by one bar per frame: the
    // column at x = 10 shows bar (n mod 7) in frame n. 4 s at 10 frames/s.
    const bool made =
        Launch("videotestsrc pattern=smpte horizontal-speed=20 num-buffers=40 ! "
               "video/x-raw,format=I420,width=140,height=80,framerate=10/1 ! "
               "x264enc speed-preset=ultrafast key-int-max=10 ! h264parse ! mp4mux name=mux ! filesink location=" +
               d + "av.mp4 audiotestsrc num-buffers=172 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! "
               "avenc_aac ! aacparse ! mux.") &&
        Launch("audiotestsrc num-buffers=100 ! avenc_aac ! aacparse ! mp4mux ! filesink location=" + d +
               "audio.mp4") &&
        // Without I420 caps x264enc takes videotestsrc's output as 10-bit 4:4:4.
        Launch("videotestsrc num-buffers=10 ! video/x-raw,width=64,height=32,framerate=10/1 ! "
               "x264enc speed-preset=ultrafast ! h264parse ! mp4mux ! filesink location=" +
               d + "yuv444.mp4") &&
        Write(d + "lines.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n") &&
        // A subtitle track beside the video.
        Launch("videotestsrc num-buffers=20 ! video/x-raw,format=I420,width=64,height=32,framerate=10/1 ! "
               "x264enc speed-preset=ultrafast ! h264parse ! mp4mux name=mux ! filesink location=" +
               d + "subtitled.mp4 filesrc location=" + d + "lines.srt ! subparse ! text/x-raw,format=utf8 ! "
               "mux.subtitle_0");
    if (!made) return false;
    const QByteArray movie = Read(d + "av.mp4");
    return Write(d + "notes.mp4", "This is a text file, not a movie.\n") && Write(d + "empty.mp4", {}) &&
           Write(d + "truncated.mp4", movie.left(movie.size() / 3)) &&
           Write(d + "nodecoder.mp4", QByteArray(movie).replace("avc1", "zzz1")) &&
           // Subtitles in a format nothing decodes.
           Write(d + "oddsubtitles.mp4", Read(d + "subtitled.mp4").replace("tx3g", "zzzz"));
  }
  static QByteArray Read(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }
  static bool Write(const QString& file, const QByteArray& data) {
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
  }
};

// A real player with a capture target, recording its messages.
struct TPlayer {
  TMFPlayer* P = nullptr;
  TBitmap capture;
  std::vector<std::pair<TMFMsgType, bool>> messages;
  std::vector<int64_t> durations;
  int subscription = 0;

  explicit TPlayer(TGstOptions options = {}) {
    EXPECT_TRUE(TMFPlayer::CreateInstance(nullptr, P, std::make_shared<GstMediaPlatform>(options)));
    P->SetCaptBitmap(&capture);
    P->DurationSet = [this](int64_t t) { durations.push_back(t); };
    subscription = TMessageManager::DefaultManager().SubscribeToMessage<TMFMessage>(
        [this](const void*, const TMFMessage& m) { messages.emplace_back(m.Msg(), m.Cnt().hr); });
  }
  ~TPlayer() {
    TMessageManager::DefaultManager().Unsubscribe(subscription);
    P->_Release();
  }
  bool Settled() const { return P->PendingMark() == PendingNone; }
  bool OpenPaused(const QString& file) {
    P->SetFileName(file);
    return !P->FileName().isEmpty() &&
           WaitFor([&] { return P->State() == TMediaState::Paused && Settled(); });
  }
  int Failures() const {
    int n = 0;
    for (const auto& [type, hr] : messages) n += type == TMFMsgType::MFMedia && !hr;
    return n;
  }
  // B, G, R, A of the captured frame at (x, y).
  const uint8_t* Pixel(int x, int y) const { return capture.Image().constScanLine(y) + 4 * x; }
  // Whether the capture is frame n of the scrolling bars, or the next one:
  // a sink paused while playing holds the frame that was due next. At x = 10
  // frame n shows bar n mod 7.
  bool ShowsFrame(int n) const {
    static constexpr int Bars[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    const uint8_t* p = Pixel(10, 20);
    const int rgb[3] = {p[2] > 128, p[1] > 128, p[0] > 128};
    auto is = [&](int frame) {
      const int* bar = Bars[((frame % 7) + 7) % 7];
      return rgb[0] == bar[0] && rgb[1] == bar[1] && rgb[2] == bar[2];
    };
    return is(n) || is(n + 1);
  }
};

class GstPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Movies::Get().ok) GTEST_SKIP() << "gst-launch-1.0 could not make the test movies";
  }
  const Movies& M = Movies::Get();
};

TEST_F(GstPlayer, OpenRestsPausedOnTheFirstFrameThenPlaysAndPauses) {
  TPlayer t;
  float volume = -1;
  t.P->VolumeSet = [&](float v) { volume = v; };
  ASSERT_TRUE(t.OpenPaused(M.av));
  EXPECT_TRUE(t.P->HasVideo());
  EXPECT_EQ(t.P->Width(), 140u);
  EXPECT_EQ(t.P->Height(), 80u);
  EXPECT_TRUE(t.P->CanSeek());
  EXPECT_EQ(volume, 1.0f);
  ASSERT_EQ(t.durations.size(), 1u);
  EXPECT_NEAR(static_cast<double>(t.durations[0]), 4.0 * Second, 0.1 * Second);
  EXPECT_EQ(t.Failures(), 0);

  // At rest within the first frames, showing the frame at the position.
  ASSERT_TRUE(WaitFor([&] { return t.P->BitmapCapture(); }));
  EXPECT_EQ(t.capture.Width(), 140);
  const int64_t rest = t.P->CurrentTime();
  EXPECT_GE(rest, 0);
  EXPECT_LT(rest, Second / 2);
  EXPECT_TRUE(t.ShowsFrame(static_cast<int>(rest * 10 / Second)));
  EXPECT_EQ(t.Pixel(10, 20)[3], 255);

  ASSERT_TRUE(t.P->MovieStart());
  ASSERT_TRUE(WaitFor([&] { return t.P->CurrentTime() > Second / 2; }));
  EXPECT_EQ(t.P->State(), TMediaState::Started);
  ASSERT_TRUE(t.P->MoviePause());
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  EXPECT_EQ(t.P->State(), TMediaState::Paused);
  const int64_t at = t.P->CurrentTime();
  QThread::msleep(300);
  QCoreApplication::processEvents();
  EXPECT_NEAR(static_cast<double>(t.P->CurrentTime()), static_cast<double>(at), 0.05 * Second);
  EXPECT_EQ(t.Failures(), 0);
}

TEST_F(GstPlayer, SeekWhilePausedShowsTheFrameAtTheTarget) {
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(M.av));
  // Frame 20 (2.0 s to 2.1 s): the column at x = 10 shows bar 6, blue.
  const int64_t target = 2 * Second + Second / 20;
  ASSERT_TRUE(t.P->MovieSeekAbs(target));
  EXPECT_EQ(t.P->CurrentTime(), target);
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  EXPECT_EQ(t.P->State(), TMediaState::Paused);
  ASSERT_TRUE(t.P->BitmapCapture());
  const uint8_t* blue = t.Pixel(10, 20);
  EXPECT_GT(blue[0], 150);
  EXPECT_LT(blue[1], 70);
  EXPECT_LT(blue[2], 70);
  EXPECT_NEAR(static_cast<double>(t.P->CurrentTime()), static_cast<double>(target), 0.01 * Second);
  // And back again: frame 8 (0.8 s) shows bar 1, yellow.
  ASSERT_TRUE(t.P->MovieSeekAbs(Second * 8 / 10 + Second / 20));
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  ASSERT_TRUE(t.P->BitmapCapture());
  EXPECT_TRUE(t.ShowsFrame(8));
  EXPECT_EQ(t.Failures(), 0);
}

TEST_F(GstPlayer, EndOfMovieParksPausedAtTheEnd) {
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(M.av));
  // Short of MediaLength (one second before the end), so play resumes there.
  ASSERT_TRUE(t.P->MovieSeekAbs(2 * Second + Second / 2));
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  ASSERT_TRUE(t.P->MovieStart());
  auto ended = [&] {
    for (const auto& m : t.messages)
      if (m.first == TMFMsgType::MFEnded) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(ended));
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  EXPECT_EQ(t.P->State(), TMediaState::Paused);
  EXPECT_GT(t.P->MediaLength(), 3 * Second + Second / 2);  // where it really ended
  EXPECT_EQ(t.Failures(), 0);

  // Play at the end starts again from the beginning.
  ASSERT_TRUE(t.P->MovieStart());
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  EXPECT_EQ(t.P->State(), TMediaState::Started);
  EXPECT_LT(t.P->CurrentTime(), 2 * Second);
}

TEST_F(GstPlayer, StopThenStartPlaysFromTheBeginning) {
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(M.av));
  ASSERT_TRUE(t.P->MovieSeekAbs(2 * Second));
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  ASSERT_TRUE(t.P->MovieStop());
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  EXPECT_EQ(t.P->State(), TMediaState::Stopped);
  EXPECT_EQ(t.P->CurrentTime(), 0);
  ASSERT_TRUE(t.P->MovieStart());
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  EXPECT_EQ(t.P->State(), TMediaState::Started);
  EXPECT_LT(t.P->CurrentTime(), Second);
  EXPECT_EQ(t.Failures(), 0);
}

TEST_F(GstPlayer, FastForwardChangesTheRateWhilePlaying) {
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(M.av));
  EXPECT_FALSE(t.P->MovieFastRewind());  // reverse play is not offered
  ASSERT_TRUE(t.P->MovieStart());
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  const size_t before = t.messages.size();
  ASSERT_TRUE(t.P->MovieFastForward());
  EXPECT_EQ(t.P->RequestedRate(), 2.0f);
  ASSERT_TRUE(WaitFor([&] { return t.messages.size() > before; }));  // the rate-changed event
  const int64_t from = t.P->CurrentTime();
  ASSERT_TRUE(WaitFor([&] { return t.P->CurrentTime() > from + Second / 2; }));
  EXPECT_EQ(t.Failures(), 0);
  EXPECT_EQ(t.P->StateInForce().fRate, 2.0f);
}

TEST_F(GstPlayer, AudioOnlyMoviePlaysWithoutVideo) {
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(M.audio));
  EXPECT_FALSE(t.P->HasVideo());
  EXPECT_FALSE(t.P->BitmapCapture());
  ASSERT_TRUE(t.P->MovieStart());
  ASSERT_TRUE(WaitFor([&] { return t.P->CurrentTime() > Second / 5; }));
  EXPECT_EQ(t.Failures(), 0);
}

TEST_F(GstPlayer, SubtitleTrackDoesNotStopTheMovie) {
  for (const QString& file : {M.subtitled, M.oddSubtitles}) {
    SCOPED_TRACE(file.toStdString());
    TPlayer t;
    ASSERT_TRUE(t.OpenPaused(file));
    EXPECT_TRUE(t.P->HasVideo());
    ASSERT_TRUE(t.P->MovieStart());
    ASSERT_TRUE(WaitFor([&] { return t.P->CurrentTime() > Second / 5; }));
    EXPECT_EQ(t.Failures(), 0);
  }
}

TEST_F(GstPlayer, TenBit444MoviePlaysThroughTheConverter) {
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(M.yuv444));
  ASSERT_TRUE(WaitFor([&] { return t.P->BitmapCapture(); }));
  EXPECT_EQ(t.capture.Width(), 64);
  EXPECT_EQ(t.capture.Height(), 32);
  EXPECT_EQ(t.Failures(), 0);
}

TEST_F(GstPlayer, BadFilesFailWithoutHanging) {
  struct Row {
    QString file;
    bool refusedAtOnce;  // by the probe in the open; otherwise by the session later
  };
  // The probe reads every one of these far enough to refuse it; a file it
  // passes and the session cannot play would be refused later.
  const std::vector<Row> rows = {
      {M.missing, true}, {M.empty, true}, {M.text, true}, {M.truncated, true}, {M.noDecoder, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.toStdString());
    TPlayer t;
    t.P->SetFileName(row.file);
    ASSERT_EQ(t.P->FileName().isEmpty(), row.refusedAtOnce);
    if (row.refusedAtOnce) {
      EXPECT_EQ(t.P->State(), TMediaState::Closed);
      EXPECT_EQ(t.durations, std::vector<int64_t>{0});
    } else {
      // Reported once as a failed event, and never at rest playing.
      EXPECT_TRUE(WaitFor([&] { return t.Failures() > 0; }));
      EXPECT_NE(t.P->State(), TMediaState::Started);
    }
  }
}

// The grey at the centre of the captured frame (the levels movie is grey).
int CentreGrey(const TPlayer& t) { return t.Pixel(t.capture.Width() / 2, t.capture.Height() / 2)[1]; }

bool Ended(const TPlayer& t) {
  return std::any_of(t.messages.begin(), t.messages.end(),
                     [](const auto& m) { return m.first == TMFMsgType::MFEnded; });
}

// After a seek the session hands out no frame until the one at the target is
// there: never the frame from before the seek (one key frame, so the seek
// has frames to decode).
TEST_F(GstPlayer, AfterASeekOnlyTheFrameAtTheTargetIsHandedOut) {
  const QString levels = TestMovies::Levels();
  ASSERT_FALSE(levels.isEmpty());
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(levels));
  ASSERT_TRUE(WaitFor([&] { return t.P->BitmapCapture(); }));
  EXPECT_NEAR(CentreGrey(t), TestMovies::LevelGrey(0), 6);
  for (const int second : {3, 1, 5, 2, 4}) {
    SCOPED_TRACE(second);
    ASSERT_TRUE(t.P->MovieSeekAbs(second * Second + Second / 2));
    int captures = 0;
    int wrong = -1;  // the grey of the first capture that was not at the target
    ASSERT_TRUE(WaitFor([&] {
      if (t.P->BitmapCapture()) {
        ++captures;
        if (wrong < 0 && std::abs(CentreGrey(t) - TestMovies::LevelGrey(second)) > 6) wrong = CentreGrey(t);
      }
      return captures > 0 && t.Settled();
    }));
    EXPECT_EQ(wrong, -1) << "a capture showed grey " << wrong << " instead of " << TestMovies::LevelGrey(second);
  }
  EXPECT_EQ(t.Failures(), 0);
}

// A skip past the end of a playing movie ends it like playing to the end
// does, for every kind of movie: at rest paused at the end, and play starts
// it again from the beginning.
TEST_F(GstPlayer, SkipPastTheEndWhilePlayingRestsPausedAtTheEnd) {
  const std::pair<const char*, QString> movies[] = {
      {"H.264", TestMovies::Levels()}, {"Motion JPEG", TestMovies::MotionJpeg()}, {"sound only", TestMovies::SoundOnly()}};
  for (const auto& [kind, file] : movies) {
    SCOPED_TRACE(kind);
    ASSERT_FALSE(file.isEmpty());
    TPlayer t;
    ASSERT_TRUE(t.OpenPaused(file));
    ASSERT_TRUE(t.P->MovieStart());
    ASSERT_TRUE(WaitFor([&] { return t.Settled() && t.P->CurrentTime() > Second / 5; }));
    ASSERT_TRUE(t.P->MovieForward(30 * Second));
    if (!WaitFor([&] { return Ended(t); })) {
      ADD_FAILURE() << "no end";
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
    EXPECT_EQ(t.P->State(), TMediaState::Paused);
    EXPECT_GT(t.P->MediaLength(), Second);
    if (t.P->HasVideo()) {
      EXPECT_TRUE(WaitFor([&] { return t.P->BitmapCapture(); })) << "the last frame is there";
    }

    ASSERT_TRUE(t.P->MovieStart());
    ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
    EXPECT_EQ(t.P->State(), TMediaState::Started);
    EXPECT_LT(t.P->CurrentTime(), Second) << "from the beginning";
    EXPECT_EQ(t.Failures(), 0);
  }
}

// A picture track of one frame beside the sound (a song with its cover).
TEST_F(GstPlayer, OneStillFrameWithSoundShowsTheFrame) {
  const QString still = TestMovies::StillWithSound();
  ASSERT_FALSE(still.isEmpty());
  GstMediaPlatform platform;
  ASSERT_TRUE(SUCCEEDED(platform.Startup()));
  TMediaInfo info;
  ASSERT_TRUE(SUCCEEDED(platform.ResolveSource(still.toStdString(), info)));
  EXPECT_TRUE(info.HasVideo);
  EXPECT_TRUE(info.HasAudio);
  EXPECT_EQ(info.Width, 64u);
  EXPECT_EQ(info.Height, 32u);

  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(still));
  EXPECT_TRUE(t.P->HasVideo());
  ASSERT_TRUE(WaitFor([&] { return t.P->BitmapCapture(); }, 5000));
  EXPECT_EQ(t.capture.Width(), 64);
  const uint8_t* p = t.Pixel(32, 16);
  EXPECT_GT(p[0], 200);
  EXPECT_LT(p[2], 40);
  // The sound plays on.
  ASSERT_TRUE(t.P->MovieStart());
  ASSERT_TRUE(WaitFor([&] { return t.P->CurrentTime() > Second / 2; }));
  EXPECT_EQ(t.Failures(), 0);
}

// The session on its own: what it confirms, in which order, and how it
// reports a stream it has no decoder for (the player's probe refuses such
// files before they get here).
class TEventLog {
 public:
  IMediaSession::Callback Callback() {
    return [this](const TSessionEvent& e) {
      std::lock_guard lock(mutex);
      events.push_back(e);
    };
  }
  std::vector<TSessionEvent> WaitForCount(size_t n) {
    WaitFor([&] {
      std::lock_guard lock(mutex);
      return events.size() >= n;
    });
    std::lock_guard lock(mutex);
    return events;
  }
  bool Has(uint32_t type) {
    std::lock_guard lock(mutex);
    return std::any_of(events.begin(), events.end(), [&](const TSessionEvent& e) { return e.Type == type; });
  }

 private:
  std::mutex mutex;
  std::vector<TSessionEvent> events;
};

std::vector<uint32_t> Types(const std::vector<TSessionEvent>& events) {
  std::vector<uint32_t> types;
  for (const auto& e : events) types.push_back(e.Type);
  return types;
}

// A session of its own, its events logged, on the started platform.
struct TSession {
  GstMediaPlatform platform;
  TEventLog log;
  std::unique_ptr<IMediaSession> session;

  TSession() {
    EXPECT_TRUE(SUCCEEDED(platform.Startup()));
    session = platform.CreateSession();
    EXPECT_TRUE(SUCCEEDED(session->BeginEvents(log.Callback())));
  }
  // Opens the file as the player does, probed first; the topology's status.
  TSessionEvent Open(const QString& file) {
    TMediaInfo info;
    EXPECT_TRUE(SUCCEEDED(platform.ResolveSource(file.toStdString(), info)));
    return Open(file, info);
  }
  TSessionEvent Open(const QString& file, const TMediaInfo& info) {
    EXPECT_TRUE(SUCCEEDED(session->SetTopology(file.toStdString(), info)));
    const auto events = log.WaitForCount(1);
    EXPECT_FALSE(events.empty());
    return events.empty() ? TSessionEvent{} : events[0];
  }
};

TEST_F(GstPlayer, SessionConfirmsEveryCommandOnceInOrder) {
  TSession s;
  const TSessionEvent opened = s.Open(M.av);
  ASSERT_EQ(opened.Type, MESessionTopologyStatus);
  ASSERT_TRUE(SUCCEEDED(opened.Status));
  auto& session = s.session;
  auto& log = s.log;
  // Commands given at once, without waiting for confirmations.
  session->Start();
  session->StartAt(Second);
  session->Pause();
  session->Start();
  session->Pause();
  auto events = log.WaitForCount(6);
  EXPECT_EQ(Types(events), (std::vector<uint32_t>{MESessionTopologyStatus, MESessionStarted, MESessionStarted,
                                                   MESessionPaused, MESessionStarted, MESessionPaused}));
  for (const auto& e : events) EXPECT_TRUE(SUCCEEDED(e.Status));
  ASSERT_TRUE(SUCCEEDED(session->Close()));
  events = log.WaitForCount(7);
  EXPECT_EQ(events.back().Type, MESessionClosed);
  session->Shutdown();
}

// A start paused at once, as the open does: paused, no frame reaches the
// renderer any more (the movie must not run on unseen), and the next start
// shows the frame where it rests, not one seconds ahead. A race in the
// pipeline: a few rounds.
TEST_F(GstPlayer, APauseRightAfterAStartRests) {
  TSession s;
  ASSERT_TRUE(SUCCEEDED(s.Open(TestMovies::Levels()).Status));
  auto& session = s.session;
  auto sequence = [&] {
    TVideoFrame frame;
    return SUCCEEDED(session->GetCurrentImage(frame)) ? frame.Sequence : 0;
  };
  size_t events = 1;
  for (int round = 0; round < 4; ++round) {
    session->Start();
    session->Pause();
    events += 2;
    ASSERT_EQ(s.log.WaitForCount(events).size(), events);
    QThread::msleep(100);
    const uint64_t paused = sequence();
    QThread::msleep(400);
    ASSERT_EQ(sequence(), paused) << "round " << round << ": frames still come while paused";
  }
  int64_t rest = 0;
  ASSERT_TRUE(SUCCEEDED(session->GetTime(rest)));
  session->Start();
  ASSERT_EQ(s.log.WaitForCount(++events).size(), events);
  QThread::msleep(200);
  TVideoFrame frame;
  ASSERT_TRUE(SUCCEEDED(session->GetCurrentImage(frame)));
  const int grey = qGreen(frame.Picture.pixel(32, 16));
  EXPECT_LE(grey, TestMovies::LevelGrey(1) + 6) << "at " << rest << ": the play starts where it rested";
  session->Close();
  s.log.WaitForCount(events + 1);
  session->Shutdown();
}

TEST_F(GstPlayer, SessionRefusesCommandsOnceACloseWasRequested) {
  TSession s;
  auto& session = s.session;
  ASSERT_TRUE(SUCCEEDED(session->Close()));
  // Each would otherwise be reported as accepted and never confirmed.
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> commands = {
      {"SetTopology", [&] { return session->SetTopology(M.av.toStdString(), TMediaInfo{}); }},
      {"Start", [&] { return session->Start(); }},
      {"StartAt", [&] { return session->StartAt(Second); }},
      {"Pause", [&] { return session->Pause(); }},
      {"Stop", [&] { return session->Stop(); }},
      {"SetRate", [&] { return session->SetRate(false, 2.0f); }},
      {"Close", [&] { return session->Close(); }},
  };
  for (const auto& [name, command] : commands) EXPECT_EQ(command(), MF_E_SHUTDOWN) << name;
  const auto events = s.log.WaitForCount(1);
  EXPECT_EQ(Types(events), std::vector<uint32_t>{MESessionClosed});
  session->Shutdown();
}

// A named pipe that nobody writes: opening it blocks the worker inside
// GStreamer, as a file on a hung network share would.
TEST_F(GstPlayer, ShutdownWaitsForAStuckWorkerOnlyOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray fifo = QFile::encodeName(dir.path() + "/stuck.mp4");
  ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
  TSession s;
  auto& session = s.session;
  TMediaInfo info;
  info.HasVideo = true;
  ASSERT_TRUE(SUCCEEDED(session->SetTopology(fifo.toStdString(), info)));
  QThread::msleep(300);
  ASSERT_TRUE(SUCCEEDED(session->Close()));
  const bool stuck = !WaitFor([&] { return s.log.Has(MESessionClosed); }, 500);
  // Lets the worker go: the pipe opens, reads as empty, and the worker ends.
  auto release = [&] { ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK)); };
  if (!stuck) {
    release();
    GTEST_SKIP() << "the worker did not reach the pipe in time";
  }
  session->Shutdown();  // gives up on the worker after its bound
  QElapsedTimer again;
  again.start();
  session->Shutdown();
  session.reset();
  EXPECT_LT(again.elapsed(), 1000);  // the bound is not waited out a second time
  release();
}

TEST_F(GstPlayer, SessionReportsAMissingDecoderAsAFailedTopology) {
  TSession s;
  TMediaInfo info;
  info.HasVideo = info.HasAudio = true;
  const TSessionEvent opened = s.Open(M.noDecoder, info);
  EXPECT_EQ(opened.Type, MESessionTopologyStatus);
  EXPECT_EQ(opened.Status, MF_E_TOPO_CODEC_NOT_FOUND);
  EXPECT_FALSE(s.session->HasClock());
}

TEST_F(GstPlayer, TextFileRenamedMp4FailsTheOpenAtOnce) {
  TPlayer t;
  EXPECT_FALSE(t.P->OpenURL(M.text));
  EXPECT_TRUE(t.P->FileName().isEmpty());
  EXPECT_EQ(t.durations, std::vector<int64_t>{0});
}

TEST_F(GstPlayer, ReopeningAndShuttingDown) {
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(M.av));
  ASSERT_TRUE(t.P->MovieStart());
  ASSERT_TRUE(t.OpenPaused(M.audio));
  EXPECT_FALSE(t.P->HasVideo());
  ASSERT_TRUE(t.OpenPaused(M.av));
  EXPECT_TRUE(t.P->HasVideo());
  EXPECT_EQ(t.Failures(), 0);
  EXPECT_TRUE(t.P->Shutdown());
  EXPECT_EQ(t.P->State(), TMediaState::Closed);
  EXPECT_TRUE(t.P->FileName().isEmpty());

  TPlayer idle;
  EXPECT_TRUE(idle.P->Shutdown());
  EXPECT_EQ(idle.P->State(), TMediaState::Closed);
}

}  // namespace

// The probe reads what a file holds from its container, whatever else the
// file carries; files it cannot play fail on their own account, never by
// running into the probe's bound (which reads as a timeout).
TEST_F(GstPlayer, ProbeReadsTheContainerAndRefusesBadFilesOnTheirOwn) {
  const QString lateSubtitles = TestMovies::Make(
      QStringLiteral("late-subtitles-1.mp4"),
      QStringLiteral("videotestsrc num-buffers=300 ! video/x-raw,format=I420,width=64,height=32,framerate=10/1 ! "
                     "x264enc speed-preset=ultrafast ! h264parse ! mp4mux name=mux ! filesink location={out} "
                     "filesrc location={in} ! subparse ! text/x-raw,format=utf8 ! mux.subtitle_0"),
      "1\n00:00:25,000 --> 00:00:26,000\nLate\n\n");
  ASSERT_FALSE(lateSubtitles.isEmpty());
  struct Row {
    QString file;
    HRESULT hr;
    bool audio, video;
    uint32_t width;
    double fps;
  };
  const Row rows[] = {
      {M.av, S_OK, true, true, 140, 10},
      {M.audio, S_OK, true, false, 0, 0},
      {M.subtitled, S_OK, false, true, 64, 10},
      {M.oddSubtitles, S_OK, false, true, 64, 10},
      {lateSubtitles, S_OK, false, true, 64, 10},
      {TestMovies::StillWithSound(), S_OK, true, true, 64, 25},
      {M.noDecoder, MF_E_TOPO_CODEC_NOT_FOUND, false, false, 0, 0},
      {M.text, MF_E_INVALID_FILE_FORMAT, false, false, 0, 0},
      {M.empty, MF_E_INVALID_FILE_FORMAT, false, false, 0, 0},
      {M.missing, MF_E_INVALID_FILE_FORMAT, false, false, 0, 0},
  };
  GstMediaPlatform platform;
  ASSERT_TRUE(SUCCEEDED(platform.Startup()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.toStdString());
    TMediaInfo info;
    ASSERT_EQ(platform.ResolveSource(row.file.toStdString(), info), row.hr);
    if (FAILED(row.hr)) continue;
    EXPECT_EQ(info.HasAudio, row.audio);
    EXPECT_EQ(info.HasVideo, row.video);
    EXPECT_EQ(info.Width, row.width);
    EXPECT_DOUBLE_EQ(info.Fps, row.fps);
    EXPECT_GT(info.Duration, Second);
  }
  // The demuxer refuses a cut-off file from its own thread; that refusal
  // once got lost now and then, and the probe waited out its bound.
  for (int run = 0; run < 10; ++run) {
    TMediaInfo info;
    ASSERT_EQ(platform.ResolveSource(M.truncated.toStdString(), info), MF_E_INVALID_FILE_FORMAT) << "run " << run;
  }
}

// Frames reach the player converted already, on the renderer's streaming
// thread: the GUI thread only takes the picture, sharing its pixels. A
// reader that is late gets the newest frame; those in between are dropped,
// not queued.
TEST_F(GstPlayer, FramesArriveConvertedAndALateReaderMissesFrames) {
  TPlayer t;
  ASSERT_TRUE(t.OpenPaused(M.av));
  ASSERT_TRUE(WaitFor([&] { return t.P->BitmapCapture(); }));
  EXPECT_EQ(t.capture.Width(), 140);
  const uint64_t first = t.P->CapturedSequence();
  const qint64 firstKey = t.capture.Image().cacheKey();

  ASSERT_TRUE(t.P->MovieStart());
  // A second of playback at 10 frames/s with nobody reading.
  ASSERT_TRUE(WaitFor([&] { return t.P->CurrentTime() > Second + Second / 5; }));
  ASSERT_TRUE(t.P->BitmapCapture());
  EXPECT_GT(t.P->CapturedSequence(), first + 3) << "the frames in between were dropped";
  EXPECT_NE(t.capture.Image().cacheKey(), firstKey);
  const int64_t position = t.P->CurrentTime();
  ASSERT_TRUE(t.P->MoviePause());
  ASSERT_TRUE(WaitFor([&] { return t.Settled(); }));
  // Not a frame from the backlog: one about where the movie is.
  ASSERT_TRUE(WaitFor([&] { return t.P->BitmapCapture(); }));
  EXPECT_GE(t.P->CurrentTime(), position);
  EXPECT_EQ(t.Failures(), 0);
}

// A machine that cannot keep up (every frame held up for 2.5 frame
// intervals on its way to the renderer): frames are dropped, the movie keeps
// its time. Without dropping it would play at 0.4x, 1.2 s in after 3 s.
TEST_F(GstPlayer, AMachineThatFallsBehindDropsFramesAndKeepsTime) {
  TGstOptions slow;
  slow.FrameDelayMs = 100;  // at 25 frames/s
  TPlayer t(slow);
  ASSERT_TRUE(t.OpenPaused(TestMovies::Levels()));
  ASSERT_TRUE(t.P->MovieStart());
  QElapsedTimer wall;
  wall.start();
  ProcessEventsUntil([] { return false; }, 3000, 2);
  const double played = static_cast<double>(wall.elapsed()) / 1000;
  ASSERT_TRUE(WaitFor([&] { return t.P->BitmapCapture(); }));
  // The second the picture shows: the nearest of the movie's greys.
  const int grey = t.Pixel(32, 16)[1];
  int second = 0;
  for (int s = 1; s < TestMovies::kLevelSeconds; ++s)
    if (std::abs(TestMovies::LevelGrey(s) - grey) < std::abs(TestMovies::LevelGrey(second) - grey)) second = s;
  EXPECT_GE(second, static_cast<int>(played) - 1) << "after " << played << " s the picture shows second " << second;
  EXPECT_GT(static_cast<double>(t.P->CurrentTime()) / Second, played - 0.7);
  EXPECT_EQ(t.Failures(), 0);
}

TEST_F(GstPlayer, TheSessionHandsOutPicturesNotPlanes) {
  TSession s;
  ASSERT_EQ(s.Open(M.av).Status, S_OK);
  auto& session = s.session;
  TVideoFrame frame;
  ASSERT_TRUE(WaitFor([&] { return SUCCEEDED(session->GetCurrentImage(frame)); }));
  ASSERT_FALSE(frame.Picture.isNull());
  EXPECT_EQ(frame.Picture.format(), QImage::Format_ARGB32);
  EXPECT_EQ(frame.Picture.size(), QSize(140, 80));
  EXPECT_EQ(frame.Plane[0], frame.Picture.constBits());
  EXPECT_EQ(frame.Format, TFrameFormat::BGRA);
  session->Close();
  s.log.WaitForCount(2);
  session->Shutdown();
}
