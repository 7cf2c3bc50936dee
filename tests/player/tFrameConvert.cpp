// Decoded frames into the shared B, G, R, A layout.
#include "uFrameConvert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

// A 3 x 3 frame of one colour (odd sizes: chroma planes round up).
struct TSolidFrame {
  std::vector<uint8_t> y, u, v, uv, bgra;
  TVideoFrame frame;

  TSolidFrame(TFrameFormat format, uint8_t Y, uint8_t U, uint8_t V, TFrameMatrix matrix = TFrameMatrix::BT601,
              bool fullRange = false) {
    frame.Format = format;
    frame.Matrix = matrix;
    frame.FullRange = fullRange;
    frame.Width = 3;
    frame.Height = 3;
    y.assign(4 * 3, Y);
    u.assign(2 * 2, U);
    v.assign(2 * 2, V);
    for (int i = 0; i < 4; ++i) uv.insert(uv.end(), {U, V});
    frame.Stride[0] = 4;  // padded rows
    frame.Stride[1] = format == TFrameFormat::I420 ? 2 : 4;
    frame.Stride[2] = 2;
  }
  TSolidFrame(TFrameFormat format, uint8_t B, uint8_t G, uint8_t R, uint8_t A) {
    frame.Format = format;
    frame.Width = 3;
    frame.Height = 3;
    for (int i = 0; i < 4 * 3; ++i) bgra.insert(bgra.end(), {B, G, R, A});
    frame.Stride[0] = 16;
  }
  // The planes as they are now (the rows of the table are copies).
  const TVideoFrame& Frame() {
    if (!bgra.empty()) {
      frame.Plane[0] = bgra.data();
    } else {
      frame.Plane[0] = y.data();
      frame.Plane[1] = frame.Format == TFrameFormat::I420 ? u.data() : uv.data();
      frame.Plane[2] = v.data();
    }
    return frame;
  }
};

void ExpectPixels(const TBitmap& bitmap, Rgb rgb, int alpha) {
  ASSERT_EQ(bitmap.Width(), 3);
  ASSERT_EQ(bitmap.Height(), 3);
  for (int yy = 0; yy < 3; ++yy)
    for (int xx = 0; xx < 3; ++xx) {
      const uint8_t* p = bitmap.Image().constScanLine(yy) + 4 * xx;  // B, G, R, A in memory
      EXPECT_NEAR(p[2], rgb.r, 3) << xx << "," << yy;
      EXPECT_NEAR(p[1], rgb.g, 3) << xx << "," << yy;
      EXPECT_NEAR(p[0], rgb.b, 3) << xx << "," << yy;
      EXPECT_EQ(p[3], alpha);
    }
}

TEST(FrameConvert, EveryRendererFormatLandsInTheSharedLayout) {
  struct Row {
    const char* name;
    TSolidFrame source;
    Rgb expected;
    int alpha;
  };
  const std::vector<Row> rows = {
      {"I420 white", TSolidFrame(TFrameFormat::I420, 235, 128, 128), {255, 255, 255}, 255},
      {"I420 BT.601 red", TSolidFrame(TFrameFormat::I420, 81, 90, 240), {255, 0, 0}, 255},
      {"I420 BT.709 red", TSolidFrame(TFrameFormat::I420, 63, 102, 240, TFrameMatrix::BT709), {255, 0, 0}, 255},
      {"NV12 blue", TSolidFrame(TFrameFormat::NV12, 41, 240, 110), {0, 0, 255}, 255},
      // One unsaturated colour under every matrix and range: read with any
      // other of them it is off by 11 or more.
      {"BT.601 teal", TSolidFrame(TFrameFormat::I420, 155, 137, 39), {20, 230, 180}, 255},
      {"BT.601 full-range teal", TSolidFrame(TFrameFormat::I420, 162, 138, 27, TFrameMatrix::BT601, true),
       {20, 230, 180}, 255},
      {"BT.709 teal", TSolidFrame(TFrameFormat::I420, 172, 127, 38, TFrameMatrix::BT709), {20, 230, 180}, 255},
      {"BT.709 full-range teal", TSolidFrame(TFrameFormat::I420, 182, 127, 25, TFrameMatrix::BT709, true),
       {20, 230, 180}, 255},
      {"BT.2020 teal", TSolidFrame(TFrameFormat::I420, 164, 132, 38, TFrameMatrix::BT2020), {20, 230, 180}, 255},
      {"BT.2020 full-range teal", TSolidFrame(TFrameFormat::NV12, 172, 132, 25, TFrameMatrix::BT2020, true),
       {20, 230, 180}, 255},
      {"BGRA keeps alpha", TSolidFrame(TFrameFormat::BGRA, 10, 20, 30, 40), {30, 20, 10}, 40},
      {"BGRx becomes opaque", TSolidFrame(TFrameFormat::BGRx, 10, 20, 30, 0), {30, 20, 10}, 255},
  };
  for (Row row : rows) {
    SCOPED_TRACE(row.name);
    TBitmap bitmap(8, 8);  // another size: the frame's size wins
    ASSERT_TRUE(ConvertFrameToBitmap(row.source.Frame(), bitmap));
    ExpectPixels(bitmap, row.expected, row.alpha);
  }
}

TEST(FrameConvert, EmptyFrameLeavesTheBitmapAlone) {
  TBitmap bitmap(2, 2);
  bitmap.Clear(0xFF112233);
  TVideoFrame empty;
  EXPECT_FALSE(ConvertFrameToBitmap(empty, bitmap));
  EXPECT_EQ(bitmap.Image().pixel(1, 1), 0xFF112233u);
}

// The pool's pictures: one the reader let go of is written again in place;
// one a reader still holds is never written to; when every kept picture is
// held, the pool hands out a new one rather than wait.
TEST(PicturePool, ReusesOnlyPicturesNobodyHolds) {
  TPicturePool pool(2);
  uint8_t* first = nullptr;
  QImage a = pool.Take(4, 2, first);
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.format(), QImage::Format_ARGB32);
  EXPECT_EQ(a.size(), QSize(4, 2));
  EXPECT_EQ(a.constBits(), first) << "the pixels written are the ones handed out";
  a = QImage();  // the reader let go

  uint8_t* again = nullptr;
  const QImage held = pool.Take(4, 2, again);
  EXPECT_EQ(again, first) << "reused in place";
  uint8_t* second = nullptr;
  const QImage other = pool.Take(4, 2, second);
  EXPECT_NE(second, first) << "the held one is not written";
  EXPECT_EQ(pool.Size(), 2u);

  uint8_t* third = nullptr;
  const QImage extra = pool.Take(4, 2, third);
  EXPECT_FALSE(extra.isNull()) << "all held: a new one, no waiting";
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  EXPECT_EQ(pool.Size(), 2u) << "the pool keeps no more than it was told";

  uint8_t* resized = nullptr;
  const QImage larger = pool.Take(8, 4, resized);
  EXPECT_EQ(larger.size(), QSize(8, 4));
}

TEST(PicturePool, ConvertsIntoTheSharedLayout) {
  TPicturePool pool(1);
  TSolidFrame red(TFrameFormat::I420, 81, 90, 240);
  const QImage picture = pool.Convert(red.Frame());
  ASSERT_EQ(picture.size(), QSize(3, 3));
  TBitmap bitmap;
  bitmap.SetImage(picture);
  ExpectPixels(bitmap, {255, 0, 0}, 255);
  EXPECT_EQ(bitmap.Image().constBits(), picture.constBits()) << "taken without a copy";
  EXPECT_TRUE(pool.Convert(TVideoFrame{}).isNull());
}

}  // namespace
