/*
 * Exercises the media bars built on TTraMediaBase: the track bar, whose value is a time in ticks,
 * and the sound bar, whose value is a level. Place sizes and shows each bar, QTest pointer events
 * drive it, EventLog records its dn, move and up events, and the off-screen bitmaps it draws are
 * compared with reference renders or resource pictures. Across these tests, writes clamp to [0,
 * Max], a press takes the value from the pointer position, and writes from code are ignored while
 * the press lasts.
 */
#include "tPointer.h"
#include "uTraMediaBaseFMX.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ticks per second, so one tick is 100 nanoseconds and 40 s is 400000000 ticks.
constexpr int64_t kSecond = 10'000'000;

// Counts repaints and shows the track's off-screen strip.
class TestTrack : public TTraMediaTrack {
 public:
  int draws = 0;
  // FBitmapMW holds the inverted strip; the elapsed test finds it equal to the all-elapsed
  // display.
  const QImage& Inverted() const { return FBitmapMW.Image(); }

 protected:
  void BitmapDraw(const QRectF& rect) override {
    ++draws;
    TTraMediaTrack::BitmapDraw(rect);
  }
};

// The bars size their pictures on the resize event, which Qt sends when a widget shows.
template <class Bar>
void Place(Bar& bar, int width, int height) {
  bar.resize(width, height);
  bar.show();
}

// Records the events a bar raises, each with the value it had then.
struct EventLog {
  std::vector<std::string> entries;

  void Attach(TTraMediaBase& bar) {
    bar.OnExecuteDn = [this, &bar](QObject* sender) { Add("dn", bar, sender); };
    bar.OnExecute = [this, &bar](QObject* sender) { Add("move", bar, sender); };
    bar.OnExecuteUp = [this, &bar](QObject* sender) { Add("up", bar, sender); };
  }
  void Add(const char* what, TTraMediaBase& bar, QObject* sender) {
    EXPECT_EQ(sender, &bar);
    // Because every handler checks IsDown, the log also proves that each event, up included, is
    // raised before the press ends.
    EXPECT_TRUE(bar.IsDown()) << what << ": raised while the press lasts";
    // Each entry is the event name and the value at that moment, such as "dn 25".
    entries.push_back(std::string(what) + " " + std::to_string(bar.Volume()));
  }
};

using Entries = std::vector<std::string>;

}  // namespace

TEST(TimeToText, HoursMinutesSecondsTruncated) {
  const struct {
    int64_t time;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},
      {619 * kSecond / 10, "00:01:01"},
      {359999 * kSecond / 100, "00:59:59"},
      {3600 * kSecond, "01:00:00"},
      {100 * 3600 * kSecond, "100:00:00"},
  };
  // 619 tenths of a second is 61.9 s and shows as 00:01:01: fractions are dropped, and hours are
  // not capped at two digits.
  for (const auto& c : cases) EXPECT_EQ(TimeToText(c.time).toStdString(), c.text) << c.time;
}

TEST(ValueRule, ClampsIgnoresRepeatsAndIsLockedDuringAPress) {
  TestTrack bar;
  Place(bar, 400, 60);
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_EQ(bar.Volume(), 0);

  bar.SetVolume(-5);
  EXPECT_EQ(bar.Volume(), 0);
  bar.SetVolume(250);
  EXPECT_EQ(bar.Volume(), 100);
  const int draws = bar.draws;
  bar.SetVolume(100);
  EXPECT_EQ(bar.draws, draws) << "writing the current value repaints nothing";

  PointerEnter(&bar);
  // x 100 of a 400-wide bar with Max 100 gives 100 / 400 * 100 = 25.
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_EQ(bar.Volume(), 25);
  EXPECT_DOUBLE_EQ(bar.Opacity(), 1.0);
  const int pressedDraws = bar.draws;
  bar.SetVolume(80);
  EXPECT_EQ(bar.Volume(), 25) << "the pointer owns the value while pressed";
  EXPECT_EQ(bar.draws, pressedDraws);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(100, 30));
  bar.SetVolume(80);
  EXPECT_EQ(bar.Volume(), 80);

  bar.SetMax(50);
  EXPECT_EQ(bar.Volume(), 80) << "a lower Max waits for the next write";
  bar.SetVolume(70);
  EXPECT_EQ(bar.Volume(), 50);
}

TEST(TrackBar, PressMoveAndReleaseSetTheValueAndRaiseEvents) {
  TTraMediaTrack bar;
  Place(bar, 400, 60);
  // With Max 40 s the value is x / 400 * 400000000 ticks, so x 100 gives 100000000 and x 300 gives
  // 300000000.
  bar.SetMax(40 * kSecond);
  EventLog log;
  log.Attach(bar);

  QTest::mouseMove(&bar, QPoint(50, 30));
  EXPECT_TRUE(log.entries.empty()) << "moves without a press do nothing";

  PointerEnter(&bar);
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(100, 30));
  // -50 clamps to 0 and 900 to Max; the repeated move to 900 is logged again, so move events are
  // not filtered by value.
  QTest::mouseMove(&bar, QPoint(-50, 30));
  QTest::mouseMove(&bar, QPoint(900, 5));
  QTest::mouseMove(&bar, QPoint(900, 5));
  // The up handler is swapped mid-press: the release sets the value from x 300 first, then raises
  // up while the bar is still down.
  bar.OnExecuteUp = [&](QObject* sender) {
    log.Add("up", bar, sender);
    bar.SetVolume(0);  // refused: the press still lasts
  };
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(300, 30));
  EXPECT_EQ(log.entries, (Entries{"dn 100000000", "move 0", "move 400000000", "move 400000000",
                                  "up 300000000"}));
  EXPECT_EQ(bar.Volume(), 30 * kSecond);
  EXPECT_FALSE(bar.IsDown());
  EXPECT_DOUBLE_EQ(bar.Opacity(), 0.75);
}

TEST(TrackBar, AReleaseAfterThePointerLeftTheWindowSetsNothing) {
  TTraMediaTrack bar;
  Place(bar, 400, 60);
  EventLog log;
  log.Attach(bar);
  PointerEnter(&bar);
  // A right-button press at x 200 of 400 with the default Max 100 gives 50.
  QTest::mousePress(&bar, Qt::RightButton, {}, QPoint(200, 30));
  PointerLeave(&bar);
  // After the leave the release raises no up and sets no value; the press simply ends and the bar
  // drops to idle.
  QTest::mouseRelease(&bar, Qt::RightButton, {}, QPoint(400, 30));
  EXPECT_EQ(log.entries, (Entries{"dn 50"}));
  EXPECT_EQ(bar.Volume(), 50);
  EXPECT_FALSE(bar.IsDown());
  EXPECT_DOUBLE_EQ(bar.Opacity(), 0.5);
}

TEST(SoundBar, TheValueComesFromTheHeightAlone) {
  TTraMediaSound bar;
  Place(bar, 60, 60);
  PointerEnter(&bar);
  const struct {
    int y;
    int64_t volume;
  } cases[] = {{15, 75}, {0, 100}, {-10, 100}, {60, 0}, {75, 0}, {20, 66}, {30, 50}};
  for (const auto& c : cases) {
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, c.y));  // QTest reads (0, 0) as the centre
    EXPECT_EQ(bar.Volume(), c.volume) << "y " << c.y;
  }
  // A drag follows the pointer beyond the edges too.
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(30, 30));
  QTest::mouseMove(&bar, QPoint(30, -40));
  EXPECT_EQ(bar.Volume(), 100);
  QTest::mouseMove(&bar, QPoint(30, 200));
  EXPECT_EQ(bar.Volume(), 0);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(30, 200));
}

namespace {

QImage Picture(const char* name) {
  return QImage(QStringLiteral(":/") + QLatin1String(name)).convertToFormat(QImage::Format_ARGB32);
}

// Whether every pixel of the columns [from, to) is the same in both pictures.
bool SameColumns(const QImage& a, const QImage& b, int from, int to) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = from; x < to; ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

bool SameRows(const QImage& a, const QImage& b, int from, int to) {
  return a.copy(0, from, a.width(), to - from) == b.copy(0, from, b.width(), to - from);
}

// Whether any pixel of the picture differs from its top left one: text is drawn.
bool HasText(const QImage& image) {
  const QRgb back = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != back) return true;
  return false;
}

bool Opaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 255) return false;
  return true;
}

}  // namespace

TEST(TrackBar, TheElapsedPartIsTheInvertedStripUpToThePositionEdge) {
  TestTrack bar;
  Place(bar, 400, 60);
  bar.SetMax(4 * kSecond);
  PointerEnter(&bar);
  // x 100 of 400 with Max 4 s sets one second, which is drawn as 00:00:01.
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(100, 30));
  ASSERT_EQ(bar.Volume(), kSecond);
  const QImage quarter = bar.Bitmap().Image();
  const QImage inverted = bar.Inverted();

  // The same text at other Max values: all elapsed, none elapsed, half elapsed.
  bar.SetMax(kSecond);
  PointerLeave(&bar);
  const QImage white = bar.Bitmap().Image();
  // One second of 10^16 ticks is a fraction of 10^-9, far below one column, so nothing shows as
  // elapsed; the product still fits in int64.
  bar.SetMax(kSecond * 1'000'000'000);
  PointerEnter(&bar);
  const QImage black = bar.Bitmap().Image();
  bar.SetMax(2 * kSecond);
  PointerLeave(&bar);
  const QImage half = bar.Bitmap().Image();

  ASSERT_EQ(quarter.size(), QSize(400, 60));
  EXPECT_EQ(white.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(black.pixel(0, 0), 0xFF000000u);
  EXPECT_TRUE(HasText(white) && HasText(black)) << "\"00:00:01\" in the middle";
  // An all-elapsed bar shows exactly the inverted strip, so the elapsed part of any display is
  // taken from it.
  EXPECT_EQ(white, inverted);
  // One second of four puts the edge at column 100: columns 0 to 100 match the all-elapsed picture
  // and the rest match the nothing-elapsed one.
  EXPECT_TRUE(SameColumns(quarter, white, 0, 100));
  EXPECT_TRUE(SameColumns(quarter, black, 100, 400));
  // At the half the edge cuts through the text.
  EXPECT_TRUE(SameColumns(half, white, 0, 200));
  EXPECT_TRUE(SameColumns(half, black, 200, 400));
  EXPECT_FALSE(SameColumns(white, black, 195, 200) || SameColumns(white, black, 200, 205))
      << "the text lies on both sides of the edge";
  EXPECT_TRUE(Opaque(quarter));
}

TEST(SoundBar, TheSpeakerIsInvertedFromTheBottomUpToTheLevel) {
  TTraMediaSound bar;
  Place(bar, 60, 60);
  const QImage onBlack = Picture("IMG_VOLUMEW");
  const QImage onWhite = Picture("IMG_VOLUMEB");
  ASSERT_EQ(onBlack.size(), QSize(60, 60));

  EXPECT_EQ(bar.Bitmap().Image(), onBlack) << "volume 0";
  bar.SetVolume(75);
  const QImage shown = bar.Bitmap().Image();
  // 75 of 100 inverts 45 of the 60 rows counted from the bottom, so rows 0 to 15 stay on black and
  // rows 15 to 60 come from the on-white picture.
  EXPECT_TRUE(SameRows(shown, onBlack, 0, 15));
  EXPECT_TRUE(SameRows(shown, onWhite, 15, 60));
  bar.SetVolume(100);
  EXPECT_EQ(bar.Bitmap().Image(), onWhite);
}

TEST(MaxZero, NoDivisionAndAnEmptyTrackShowingZero) {
  TTraMediaTrack reference;
  Place(reference, 400, 60);
  PointerEnter(&reference);
  const QImage zero = reference.Bitmap().Image();  // Max 100, value 0: "00:00:00", nothing elapsed

  TTraMediaTrack track;
  Place(track, 400, 60);
  track.SetVolume(50);
  // Max is set to 0 after the value: the stored 50 remains, yet the display is drawn as zero.
  track.SetMax(0);
  PointerEnter(&track);
  EXPECT_EQ(track.Volume(), 50) << "Max alone does not clamp";
  EXPECT_EQ(track.Bitmap().Image(), zero);
  QTest::mousePress(&track, Qt::LeftButton, {}, QPoint(300, 30));
  // With Max 0 every pointer position maps to 0, and later writes clamp to 0 as well.
  QTest::mouseMove(&track, QPoint(500, 30));
  EXPECT_EQ(track.Volume(), 0);
  QTest::mouseRelease(&track, Qt::LeftButton, {}, QPoint(500, 30));
  track.SetVolume(7);
  EXPECT_EQ(track.Volume(), 0);
  EXPECT_EQ(track.Bitmap().Image(), zero);

  TTraMediaSound sound;
  Place(sound, 60, 60);
  sound.SetVolume(60);
  sound.SetMax(0);
  PointerEnter(&sound);
  EXPECT_EQ(sound.Bitmap().Image(), Picture("IMG_VOLUMEW")) << "nothing inverted";
  // At Max 100, y 10 would give 83; with Max 0 it gives 0.
  QTest::mouseClick(&sound, Qt::LeftButton, {}, QPoint(30, 10));
  EXPECT_EQ(sound.Volume(), 0);
}
