// Movies in the window, end to end with GStreamer and a short real MP4.
#include "tMovies.h"
#include "tPointer.h"
#include "uFakeDialogs.h"
#include "uFrmMain.h"
#include "uMFPlayer.h"
#include "uResourceBitmap.h"
#include "uTraMediaFMX.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// The scratch files are made once for the whole test program; the movies
// once per build: 3 s of a moving pattern, 8-bit 4:2:0, and the greys of
// tMovies.h.
class MovieTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new QTemporaryDir;
    ball = TestMovies::Make(QStringLiteral("ball.mp4"),
                            QStringLiteral("videotestsrc pattern=ball num-buffers=90 ! "
                                           "video/x-raw,width=160,height=80,framerate=30/1,format=I420 ! x264enc ! "
                                           "mp4mux ! filesink location={out}"));
    ASSERT_FALSE(ball.isEmpty());
    sound = TestMovies::Make(QStringLiteral("sound.mp4"),  // one second with a sound track
                             QStringLiteral("videotestsrc num-buffers=30 ! "
                                            "video/x-raw,width=160,height=80,framerate=30/1,format=I420 ! x264enc ! mux. "
                                            "audiotestsrc num-buffers=44 ! audioconvert ! avenc_aac ! mux. "
                                            "mp4mux name=mux ! filesink location={out}"));
    ASSERT_FALSE(sound.isEmpty());
    QFile text(folder->filePath("text.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no movie\n");
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(folder->filePath("still.png")));
  }
  static void TearDownTestSuite() { delete folder; }

  void SetUp() override {
    window->resize(640, 320);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  static QString Path(const char* name) { return folder->filePath(name); }
  QWidget* Child(const char* name) { return window->findChild<QWidget*>(name); }
  // Lets the event loop and the idle handler run until done() or the time is up.
  template <class Done>
  bool WaitFor(Done done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
  }
  void OpenMovie(const QString& movie = ball, int width = 160) {
    ASSERT_FALSE(movie.isEmpty());
    window->TextureOpen(movie, true);
    ASSERT_TRUE(window->WaitForOpen());
    ASSERT_EQ(window->ExtType(), TExtType::Movie);
    ASSERT_TRUE(WaitFor([&] { return window->MediaPlayer()->State() == TMediaState::Paused; }));
    ASSERT_TRUE(WaitFor([&] { return window->Texture().Width() == width; })) << "the first frame reaches the sphere";
  }
  // The grey at the centre of the sphere's texture.
  int CentreGrey() {
    const QImage& texture = window->Texture().Image();
    return qGreen(texture.pixel(texture.width() / 2, texture.height() / 2));
  }
  bool ShowsLevel(int second) { return std::abs(CentreGrey() - TestMovies::LevelGrey(second)) <= 6; }
  bool ButtonShows(const char* picture) {
    TBitmap expected;
    LoadResourceBitmap(expected, QString::fromLatin1(picture));
    return static_cast<TTraMediaStartFMX*>(Child("TraMediaStart1"))->Bitmap().Image() == expected.Image();
  }

  static QTemporaryDir* folder;
  static QString ball;
  static QString sound;
  TFakeDialogs dialogs;
  // The movie's wiring needs no GL: the null view stands in for the viewport.
  std::unique_ptr<TFrmMain> window = std::make_unique<TFrmMain>(QStringList(), TViewKind::Null);
};

QTemporaryDir* MovieTest::folder = nullptr;
QString MovieTest::ball;
QString MovieTest::sound;

}  // namespace

TEST_F(MovieTest, MovieShowsTheControlsAndAPictureHidesThemAgain) {
  OpenMovie();
  EXPECT_EQ(window->windowTitle(), "Orbel - ball.mp4");
  EXPECT_TRUE(Child("LayoutBCR")->isVisible());
  EXPECT_TRUE(window->MovieIdleActive());
  EXPECT_EQ(Child("TraMediaStart1")->parentWidget(), Child("LayoutBCRL"));
  EXPECT_EQ(Child("TraMediaSound1")->parentWidget(), Child("LayoutBCRR"));

  window->TextureOpen(Path("still.png"), true);
  ASSERT_TRUE(window->WaitForOpen());
  EXPECT_FALSE(Child("LayoutBCR")->isVisible());
  EXPECT_FALSE(window->MovieIdleActive());
  EXPECT_TRUE(window->MediaPlayer()->FileName().isEmpty()) << "the movie is closed, its sound stops";
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

TEST_F(MovieTest, MarginsFollowTheWindowWidth) {
  OpenMovie();
  const std::pair<int, int> cases[] = {{699, 30}, {700, 60}, {759, 60}, {760, 90}, {819, 90}, {820, 120}};
  for (const auto& [width, margin] : cases) {
    window->resize(width, 400);
    QWidget* bar = Child("LayoutBC");
    EXPECT_EQ(bar->x(), margin) << width;
    EXPECT_EQ(bar->width(), width - 2 * margin) << width;
    EXPECT_EQ(Child("TraMediaSound1")->mapTo(bar, QPoint(0, 0)).x(), bar->width() - 60) << width;
  }
}

TEST_F(MovieTest, MovieThatCannotBeOpenedFallsBack) {
  window->TextureOpen(Path("text.mp4"), true);
  ASSERT_TRUE(window->WaitForOpen());
  ASSERT_EQ(dialogs.Errors, QStringList{"Orbel can't open \"text.mp4\"."});
  EXPECT_FALSE(window->MovieIdleActive());
  EXPECT_EQ(window->Texture().Width(), 4096);
  EXPECT_FALSE(Child("LayoutBCR")->isVisible());
}

TEST_F(MovieTest, PlayChangesTheTexturePauseFreezesIt) {
  OpenMovie();
  const QImage first = window->Texture().Image().copy();
  ClickButton(Child("TraMediaStart1"));
  ASSERT_TRUE(WaitFor([&] { return window->MediaPlayer()->CurrentTime() > 10'000'000; }));
  EXPECT_NE(window->Texture().Image(), first) << "frames reach the sphere";
  ClickButton(Child("TraMediaStart1"));
  ASSERT_TRUE(WaitFor([&] { return window->MediaPlayer()->State() == TMediaState::Paused; }));
  // At most the one-shot capture of the pause follows; then nothing changes.
  QImage paused;
  ASSERT_TRUE(WaitFor([&] {
    paused = window->Texture().Image().copy();
    QTest::qWait(250);
    return window->Texture().Image() == paused;
  }));
  QTest::qWait(500);
  EXPECT_EQ(window->Texture().Image(), paused);

  // Skip back to the start: the frame there is shown once.
  ClickButton(Child("TraMediaBWard1"));
  ASSERT_TRUE(WaitFor([&] { return window->Texture().Image() != paused; })) << "the frame at the start shows";
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

TEST_F(MovieTest, EndOfMovieRestsOnTheLastFrameAndPlayRestarts) {
  OpenMovie();
  ClickButton(Child("TraMediaFWard1"));  // 30 s ahead: the end of a 3 s movie
  ClickButton(Child("TraMediaStart1"));
  // The end parks the movie paused on its last frame, the button offering play.
  TBitmap play;
  LoadResourceBitmap(play, "IMG_MFSTART");
  auto* button = static_cast<TTraMediaStartFMX*>(Child("TraMediaStart1"));
  ASSERT_TRUE(WaitFor([&] {
    return window->MediaPlayer()->State() == TMediaState::Paused && window->MediaPlayer()->CurrentTime() > 0 &&
           button->Bitmap().Image() == play.Image();
  }, 8000));
  ClickButton(Child("TraMediaStart1"));
  ASSERT_TRUE(WaitFor([&] { return window->MediaPlayer()->State() == TMediaState::Started; }));
  EXPECT_LT(window->MediaPlayer()->CurrentTime(), 20'000'000) << "from the beginning";
}

TEST_F(MovieTest, KeysPlaySkipMuteAndGoFullScreenWhilePlaying) {
  OpenMovie();
  QWidget* view = Child("Viewport3D1");
  TMFPlayer* player = window->MediaPlayer();
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return player->CurrentTime() > 5'000'000; }));

  QTest::keyClick(view, Qt::Key_F11);
  ASSERT_TRUE(window->isFullScreen());
  // A bare X server has no window manager to give the window the screen: do it as one would.
  window->setGeometry(window->screen()->geometry());
  ASSERT_TRUE(WaitFor([&] { return Child("LayoutBC")->width() == window->width() - 2 * 120; }))
      << "the movie bar follows the new width: " << Child("LayoutBC")->width() << " in " << window->width();
  const QImage before = window->Texture().Image().copy();
  ASSERT_TRUE(WaitFor([&] { return window->Texture().Image() != before; })) << "frames still reach the sphere";

  const QImage volume = Child("TraMediaSound1")->grab().toImage();
  QTest::keyClick(view, Qt::Key_M);  // no sound track: nothing to mute, nothing breaks
  EXPECT_TRUE(player->VolumeMute());
  EXPECT_EQ(Child("TraMediaSound1")->grab().toImage(), volume) << "nothing to show muted";

  // Back 10 s from inside the first seconds: the start.
  ASSERT_TRUE(WaitFor([&] { return player->CurrentTime() > 15'000'000; }));
  QTest::keyClick(view, Qt::Key_Left, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return player->CurrentTime() < 10'000'000; }));
  EXPECT_EQ(window->Rig().Yaw(), 0) << "Ctrl+Left skips, it does not turn";

  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return player->State() == TMediaState::Paused; }));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

TEST_F(MovieTest, KeysPressedWhileAMovieOpensAreDropped) {
  // The open lets queued input run; keys that arrive then do nothing.
  QWidget* view = Child("Viewport3D1");
  dialogs.OpenAnswers << Path("still.png");
  QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier));
  QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
  QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier));
  OpenMovie();
  QTest::qWait(50);
  EXPECT_TRUE(dialogs.OpenProposals.isEmpty());
  EXPECT_FALSE(window->KeyTurn().IsTurning());
  EXPECT_FALSE(window->isFullScreen());
  EXPECT_EQ(window->windowTitle(), "Orbel - ball.mp4");
}

TEST_F(MovieTest, MKeyMutesAndUnmutesTheSound) {
  window->TextureOpen(sound, true);
  ASSERT_TRUE(window->WaitForOpen());
  ASSERT_EQ(window->ExtType(), TExtType::Movie);
  TMFPlayer* player = window->MediaPlayer();
  ASSERT_TRUE(WaitFor([&] { return player->State() == TMediaState::Paused; }));
  QWidget* view = Child("Viewport3D1");
  QWidget* volume = Child("TraMediaSound1");
  // The volume control as it shows in the window, and how many of its pixels are reddish.
  auto shown = [&] { return volume->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  auto reddish = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        count += qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60;
      }
    return count;
  };
  ASSERT_FALSE(player->VolumeMute());
  const QImage unmuted = shown();
  EXPECT_EQ(reddish(unmuted), 0);
  QTest::keyClick(view, Qt::Key_M);
  EXPECT_TRUE(WaitFor([&] { return player->VolumeMute(); }));
  const QImage muted = shown();
  EXPECT_NE(muted, unmuted) << "muting shows on the volume control";
  EXPECT_GT(reddish(muted), 30) << "a red slash crosses the speaker";
  QTest::keyClick(view, Qt::Key_M);
  EXPECT_TRUE(WaitFor([&] { return !player->VolumeMute(); }));
  EXPECT_EQ(player->Volume(), 1.0f) << "muting leaves the volume alone";
  EXPECT_EQ(shown(), unmuted) << "unmuted, the control looks as before";
}

// A paused movie: every click on the track bar and every skip shows the frame
// at the new place (the movie has one key frame, so each seek decodes).
TEST_F(MovieTest, SeeksOnAPausedMovieShowTheFrameAtTheNewPlace) {
  OpenMovie(TestMovies::Levels(), 64);
  EXPECT_TRUE(ShowsLevel(0)) << CentreGrey();
  QWidget* track = Child("TraMediaTrack1");
  for (const int second : {3, 1, 4, 2, 5, 0, 3}) {
    const int x = static_cast<int>((second + 0.5) / TestMovies::kLevelSeconds * track->width());
    PointerEnter(track);
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(x, track->height() / 2));
    EXPECT_TRUE(WaitFor([&] { return ShowsLevel(second); }, 3000)) << second << " s shows " << CentreGrey();
  }
  ClickButton(Child("TraMediaBWard1"));
  EXPECT_TRUE(WaitFor([&] { return ShowsLevel(0); }, 3000)) << "10 s back: the start; shows " << CentreGrey();
  ClickButton(Child("TraMediaFWard1"));
  EXPECT_TRUE(WaitFor([&] { return ShowsLevel(TestMovies::kLevelSeconds - 1); }, 3000))
      << "30 s ahead: the last frame; shows " << CentreGrey();
  EXPECT_EQ(window->MediaPlayer()->State(), TMediaState::Paused);
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

TEST_F(MovieTest, SkipPastTheEndWhilePlayingShowsTheLastFrame) {
  OpenMovie(TestMovies::Levels(), 64);
  ClickButton(Child("TraMediaStart1"));
  ASSERT_TRUE(WaitFor([&] { return ShowsLevel(1); })) << "playing";
  ClickButton(Child("TraMediaFWard1"));
  ASSERT_TRUE(WaitFor([&] {
    return window->MediaPlayer()->State() == TMediaState::Paused && ButtonShows("IMG_MFSTART");
  }, 8000)) << "the end arrives";
  EXPECT_TRUE(WaitFor([&] { return ShowsLevel(TestMovies::kLevelSeconds - 1); }, 3000))
      << "the last frame shows; shows " << CentreGrey();
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

// A movie without sound, 45 s, second s a flat grey of luma 20 + 5 s (made by
// ffmpeg, fixtures/make.sh). Play on the freshly opened movie: sampled every
// 50 ms, the picture shows second 0, 1, 2, ... in step with the time text,
// never seconds ahead of it.
TEST_F(MovieTest, PlayWithoutSoundKeepsThePictureInStepWithTheTimeText) {
  OpenMovie(QStringLiteral(ORBEL_APP_FIXTURES "/levels45.mp4"), 64);
  auto shownSecond = [&] {
    const double luma = CentreGrey() * 219.0 / 255.0 + 16.0;
    return static_cast<int>(std::lround((luma - 20.0) / 5.0));
  };
  ASSERT_EQ(shownSecond(), 0);
  // At rest for a while, as a user looks before pressing Play: a clock that
  // kept running meanwhile would show as a jump ahead.
  QTest::qWait(1500);
  auto* track = static_cast<TTraMediaTrackFMX*>(Child("TraMediaTrack1"));
  ClickButton(Child("TraMediaStart1"));
  QElapsedTimer clock;
  clock.start();
  int last = 0;
  QStringList seen;
  while (clock.elapsed() < 3500) {
    QTest::qWait(50);
    const int shown = shownSecond();
    const int text = static_cast<int>(track->Volume() / kHnsPerSecond);
    seen << QStringLiteral("%1@%2/%3").arg(shown).arg(clock.elapsed()).arg(text);
    // One second of slack either way: the text and the picture change at
    // slightly different moments.
    ASSERT_LE(shown, text + 1) << "the picture runs ahead: " << seen.join(' ').toStdString();
    ASSERT_GE(shown, text - 1) << "the picture lags: " << seen.join(' ').toStdString();
    ASSERT_GE(shown, last) << seen.join(' ').toStdString();
    ASSERT_LE(shown, last + 1) << "a second is skipped: " << seen.join(' ').toStdString();
    last = shown;
  }
  EXPECT_GE(last, 2) << "it plays: " << seen.join(' ').toStdString();
  ClickButton(Child("TraMediaStart1"));
  ASSERT_TRUE(WaitFor([&] { return window->MediaPlayer()->State() == TMediaState::Paused; }));
  QTest::qWait(300);
  EXPECT_LE(std::abs(shownSecond() - static_cast<int>(track->Volume() / kHnsPerSecond)), 1)
      << "paused, the picture and the text agree";
  EXPECT_TRUE(dialogs.Errors.isEmpty());
}

// Next during playback opens a movie that rests paused: the button offers play.
TEST_F(MovieTest, ANewMovieShowsThePlayPicture) {
  OpenMovie();
  ClickButton(Child("TraMediaStart1"));
  ASSERT_TRUE(WaitFor([&] { return window->MediaPlayer()->State() == TMediaState::Started; }));
  ASSERT_TRUE(ButtonShows("IMG_MFPAUSE"));
  OpenMovie(TestMovies::Levels(), 64);
  EXPECT_TRUE(ButtonShows("IMG_MFSTART"));
  ClickButton(Child("TraMediaStart1"));
  EXPECT_TRUE(WaitFor([&] { return window->MediaPlayer()->State() == TMediaState::Started; })) << "one press plays";
  EXPECT_TRUE(ButtonShows("IMG_MFPAUSE"));
}
