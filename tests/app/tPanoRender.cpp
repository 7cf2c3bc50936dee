// A tagged panorama under a real GL context: the part of the sphere its
// layout covers, the pose and the start view, read back from the frames.
#include "tPictures.h"
#include "tViewportTest.h"
#include "uOffscreenRender.h"
#include "uPanoMetadata.h"
#include "uRenderView.h"
#include "uSphere.h"
#include "uViewMotion.h"
#include "uViewport3D.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>

namespace {

// Builds metadata that holds only a crop: the full panorama's width and height, then the crop's
// width, height, left and top, all in pixels. For example, 3600 x 900 at top 450 of 3600 x 1800 is
// a band whose middle sits on the middle row.
TPanoMetadata Cropped(int64_t fullWidth, int64_t fullHeight, int64_t width, int64_t height, int64_t left,
                      int64_t top) {
  TPanoMetadata metadata;
  metadata.Crop = TPanoCrop{fullWidth, fullHeight, width, height, left, top};
  return metadata;
}

// Holds only bounds. The cases read them as fractions cut from the left, top, right and bottom
// edges. 0.25 off left and right keeps half the width, 180 degrees, and 0.5 off both keeps
// nothing.
TPanoMetadata Bounded(double left, double top, double right, double bottom) {
  TPanoMetadata metadata;
  metadata.Bounds = TPanoBounds{left, top, right, bottom};
  return metadata;
}

TPanoMetadata Stereo(TStereoLayout stereo) {
  TPanoMetadata metadata;
  metadata.Stereo = stereo;
  return metadata;
}

// Pose angles are in degrees. PoseRollLevelsTheHorizon builds its picture from the roll in
// degrees.
TPanoMetadata Posed(double heading, double pitch, double roll) {
  TPanoMetadata metadata;
  metadata.PoseHeading = heading;
  metadata.PosePitch = pitch;
  metadata.PoseRoll = roll;
  return metadata;
}

// A nullopt leaves that start value absent. A NaN is also treated as absent, as the not-a-number
// reset case expects.
TPanoMetadata Starting(std::optional<double> heading, std::optional<double> pitch, std::optional<double> fov) {
  TPanoMetadata metadata;
  metadata.InitialHeading = heading;
  metadata.InitialPitch = pitch;
  metadata.InitialHorizontalFov = fov;
  return metadata;
}

// Allows up to 2 in each channel, so a filtered texel next to the crop's edge still counts as
// black.
bool IsBlack(QRgb pixel) { return qRed(pixel) <= 2 && qGreen(pixel) <= 2 && qBlue(pixel) <= 2; }

// Returns the largest difference in any one colour channel over all pixels, ignoring alpha. It
// reads b at a's coordinates, so b must be at least as large as a. Callers compare frames from
// views of the same size.
int WorstDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

// Adds to TViewportTest a Show that waits until the picture is on the GPU, the steps the window
// takes on opening a file, and a way to aim the view.
class PanoRenderTest : public TViewportTest {
 protected:
  // A maxTextureSize of 0 draws one texture. A limit such as 128 splits a 512-wide picture into
  // tiles, as the TileCount checks show.
  void Show(const QImage& picture, int maxTextureSize = 0) {
    TViewportTest::Show(picture, maxTextureSize);
    // Without a viewport that was shown, there is nothing to grab or wait for.
    if (HasFatalFailure()) return;
    viewport->grabFramebuffer();  // hands the picture to the uploader
    ASSERT_TRUE(viewport->WaitForUpload());
  }

  // What the window does with a file's metadata: the layout to the view,
  // then the reset and the start view.
  void Open(const TPanoMetadata& metadata) {
    // The layout goes first and the start view last, so the tags' start overrides the reset that
    // comes before it.
    viewport->SetLayout(PanoLayoutOf(metadata));
    ResetPosition(rig.Mesh1, rig.DummyX, rig.DummyY);
    ResetFieldOfView(rig.Camera1);
    // 2.0f is the view's width over its height. A horizontal start fov of 60 becomes 2 * atan(tan
    // 30 / 2), about 32.2 degrees of AngleOfView. The cases expect 5 held at 10 and 170 held at
    // 45.
    ApplyStartView(rig, StartViewOf(metadata), 2.0f, kNarrowAngle, kWideAngle);
  }

  // Yaw turns DummyY about Y and pitch turns DummyX about X. All three sides of the sphere mesh
  // take the size.
  void Look(float yaw, float pitch, float size = 1024) {
    rig.DummyY.RotationAngle.Y = yaw;
    rig.DummyX.RotationAngle.X = pitch;
    rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = size;
  }
};

}  // namespace

// R and G of the picture tell which of its texels lands at the view's centre.
TEST_F(PanoRenderTest, TheLayoutPutsThePictureAtItsPlaceAndTheRestIsBlack) {
  // One picture serves every case. Only the layout and the view change, so the texture is uploaded
  // once.
  Show(UvPicture(512, 256));
  struct Case {
    const char* name;
    TPanoMetadata metadata;
    float yaw, pitch;
    int red, green;  // expected s * 256, t * 256 at the centre; -1: black
  };
  // In these cases a heading h falls at u = 0.5 + h / 360. A crop's texel s is where u lies
  // between its edges. For the horizon band, 30 up gives t = 0.5 - 30/90, which times 256 is 43.
  // At yaw 90, 40 down, s is 0.75 (192) and t is 0.5 + 40/90 (242).
  const TPanoMetadata horizon = Cropped(3600, 1800, 3600, 900, 0, 450);  // 360 x 90 at the horizon
  // Its middle, u 0.625, is heading 45. At 80, u is 0.722, so s = (0.722 - 0.5) / 0.25 = 0.89,
  // which times 256 is 228.
  const TPanoMetadata offCentre = Cropped(1000, 500, 250, 250, 500, 125);  // u 0.5 .. 0.75, v 0.25 .. 0.75
  // At 160, u is 0.944, so s = (0.944 - 0.9) / 0.2 = 0.22 (57). At -160, u is 0.056, taken a turn
  // on to 1.056, so s is 0.78 (199).
  const TPanoMetadata wrapping = Cropped(1000, 500, 200, 500, 900, 0);     // u 0.9 .. 1.1
  // A 180-degree span: 60 right gives s = 0.5 + 60/180 (213), and 20 up gives t = 0.5 - 20/180
  // (100).
  const TPanoMetadata half = Bounded(0.25, 0, 0.25, 0);                   // a 180-degree movie
  // The front, u 0.5, gives s 0.25 (64). At -95, u 0.236 becomes 1.236, so s is 0.986 (252).
  const TPanoMetadata turn = Cropped(1000, 500, 1000, 250, 250, 125);     // u 0.25 .. 1.25, v 0.25 .. 0.75
  const Case cases[] = {
      {"horizon band: its centre", horizon, 0, 0, 128, 128},
      {"horizon band: 30 up is a sixth down the picture", horizon, 0, 30, 128, 43},
      {"horizon band: 40 down", horizon, 90, -40, 192, 242},
      {"horizon band: the zenith side is black", horizon, 0, 60, -1, -1},
      {"horizon band: the nadir side is black", horizon, 200, -60, -1, -1},
      {"off-centre: its centre lies at heading 45", offCentre, 45, 0, 128, 128},
      {"off-centre: 80 right is near its right edge", offCentre, 80, 0, 228, 128},
      {"off-centre: left of it is black", offCentre, -10, 0, -1, -1},
      {"off-centre: above it is black", offCentre, 45, 60, -1, -1},
      {"wrapping: its centre lies on the seam", wrapping, 180, 0, 128, 128},
      {"wrapping: left of the seam", wrapping, 160, 0, 57, 128},
      {"wrapping: right of the seam", wrapping, -160, 0, 199, 128},
      {"wrapping: the front is black", wrapping, 0, 0, -1, -1},
      {"a whole turn from 90 left: the front", turn, 0, 0, 64, 128},
      {"a whole turn from 90 left: its seam lies there", turn, -95, 0, 252, 128},
      {"a whole turn from 90 left: 90 up is black", turn, 0, 70, -1, -1},
      {"180 degrees: the front shows the centre", half, 0, 0, 128, 128},
      {"180 degrees: 60 right", half, 60, 20, 213, 100},
      {"180 degrees: behind the viewer is black", half, 180, 0, -1, -1},
      {"180 degrees: just past the right edge is black", half, 95, 0, -1, -1},
  };
  for (const Case& c : cases) {
    viewport->SetLayout(PanoLayoutOf(c.metadata));
    Look(c.yaw, c.pitch);
    const QRgb pixel = Centre(Frame());
    // A negative expectation means no texel of the picture may show there.
    if (c.red < 0) {
      EXPECT_TRUE(IsBlack(pixel)) << c.name << ": " << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel);
    } else {
      // The margin of 4 allows for filtering and rounding at the centre pixel.
      EXPECT_NEAR(qRed(pixel), c.red, 4) << c.name;
      EXPECT_NEAR(qGreen(pixel), c.green, 4) << c.name;
    }
  }
}

// Every pixel of the frame outside the left eye's rectangle has the right eye's bluish colour. Any
// texel taken from the wrong eye therefore shows as more blue than red.
TEST_F(PanoRenderTest, AStereoMovieShowsOneEyeOnly) {
  const QRgb left = qRgb(220, 60, 40), right = qRgb(40, 60, 220);
  struct Case {
    const char* name;
    TStereoLayout stereo;
    QRect leftEye;  // of a 512 x 256 frame
    int limit;      // of the texture size
  };
  for (const Case& c : {Case{"top-bottom", TStereoLayout::TopBottom, QRect(0, 0, 512, 128), 0},
                        Case{"left-right", TStereoLayout::LeftRight, QRect(0, 0, 256, 256), 0},
                        Case{"right-left", TStereoLayout::RightLeft, QRect(256, 0, 256, 256), 0},
                        Case{"top-bottom in tiles", TStereoLayout::TopBottom, QRect(0, 0, 512, 128), 128},
                        Case{"left-right in tiles", TStereoLayout::LeftRight, QRect(0, 0, 256, 256), 128},
                        Case{"right-left in tiles", TStereoLayout::RightLeft, QRect(256, 0, 256, 256), 128}}) {
    QImage frame(512, 256, QImage::Format_ARGB32);
    frame.fill(right);
    for (int y = c.leftEye.top(); y <= c.leftEye.bottom(); ++y)
      for (int x = c.leftEye.left(); x <= c.leftEye.right(); ++x) frame.setPixel(x, y, left);
    // A new viewport for each case, so each case's texture size limit takes effect.
    MakeViewport();
    Show(frame, c.limit);
    Open(Stereo(c.stereo));
    // Tiles appear only when a limit is given.
    EXPECT_EQ(viewport->Renderer().TileCount() > 1, c.limit > 0) << c.name;
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f})
      for (float pitch : {-70.0f, 0.0f, 70.0f}) {
        Look(yaw, pitch);
        const QImage view = Frame();
        // The centre must match exactly, not within a margin.
        EXPECT_EQ(Centre(view), left) << c.name << " at yaw " << yaw << ", pitch " << pitch;
        // Nowhere does the other eye win, not even where the eyes meet.
        for (int y = 0; y < view.height(); y += 2)
          for (int x = 0; x < view.width(); x += 2)
            ASSERT_GT(qRed(view.pixel(x, y)), qBlue(view.pixel(x, y)) + 60)
                << c.name << " at yaw " << yaw << ", pitch " << pitch << ": " << x << "," << y;
      }
    // The movie's next frame comes as a new picture: the layout stays.
    viewport->SetPicture(frame.copy());
    // Shown exactly as before, with no Open, so the layout must survive SetPicture.
    Look(180, -40);
    EXPECT_EQ(Centre(Frame()), left) << c.name << ", next frame";
    // Two uploads: the first frame's and this next frame's.
    EXPECT_EQ(viewport->Renderer().UploadCount(), 2) << c.name;
  }
}

// Reset turns the view by the tags; UvPicture tells where it looks.
TEST_F(PanoRenderTest, ResetStartsWhereTheTagsSay) {
  Show(UvPicture(512, 256));
  struct Case {
    const char* name;
    TPanoMetadata metadata;
    float yaw, pitch, size, angle;  // the rig after the reset
    int red, green;                 // at the view's centre; -1: not looked at
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The yaw is the start heading minus the pose heading: 180 - 90 = 90, so s = 0.5 + 90/360 (192).
  // For the wrapped case, 10 - 350 = -340, which turns to 20, so s is 0.556 (142).
  TPanoMetadata both = Posed(90, 0, 0);
  both.InitialHeading = 180;
  TPanoMetadata wrapped = Posed(350, 0, 0);
  wrapped.InitialHeading = 10;
  // The picture as a 120 x 60 degree part of a larger panorama.
  const TPanoMetadata leftStrip = Cropped(1536, 768, 512, 256, 0, 256);
  TPanoMetadata leftStripTold = leftStrip;
  // -150 is 30 degrees left of the part's middle at -120. That is a quarter of its 120 degrees, so
  // s is 64.
  leftStripTold.InitialHeading = -150;
  TPanoMetadata leftStripPitchTold = leftStrip;
  // With only a pitch told, the view faces the full panorama's middle. That lies outside the
  // strip, so its colour is not checked.
  leftStripPitchTold.InitialPitch = 0;
  const Case cases[] = {
      {"untagged", {}, 0, 0, 8, 45, 128, 128},
      {"pose 90, initial 180: 90 right of the centre", both, 90, 0, 8, 45, 192, 128},
      {"initial 90 alone", Starting(90, std::nullopt, std::nullopt), 90, 0, 8, 45, 192, 128},
      {"pose heading alone changes nothing", Posed(90, 0, 0), 0, 0, 8, 45, 128, 128},
      {"pose 350, initial 10: 20 right", wrapped, 20, 0, 8, 45, 142, 128},
      {"initial pitch 30", Starting(std::nullopt, 30, std::nullopt), 0, 30, 8, 45, 128, 85},
      {"initial pitch past the zenith", Starting(std::nullopt, 120, std::nullopt), 0, 90, 8, 45, -1, -1},
      {"pose pitch 20: the picture's centre lies 20 up", Posed(0, 20, 0), 0, 0, 8, 45, 128, 156},
      {"initial fov 60 across a 2:1 view", Starting(std::nullopt, std::nullopt, 60), 0, 0, 1024, 32.20f, 128, 128},
      {"initial fov 5 is held at the narrowest", Starting(std::nullopt, std::nullopt, 5), 0, 0, 1024, 10, 128, 128},
      {"initial fov 170 is held at the widest", Starting(std::nullopt, std::nullopt, 170), 0, 0, 1024, 45, 128, 128},
      {"not-a-number heading and pitch are absent", Starting(nan, nan, nan), 0, 0, 8, 45, 128, 128},
      {"a part at the left, untold: its centre", leftStrip, -120, 0, 8, 45, 128, 128},
      {"a part across the seam: its centre", Cropped(1536, 768, 512, 256, 1152, 256), 150, 0, 8, 45, 128, 128},
      {"a band above the horizon: its centre", Cropped(512, 768, 512, 256, 0, 0), 0, 60, 8, 45, 128, 128},
      {"a part told the heading: 30 left of the part's centre", leftStripTold, -150, 0, 8, 45, 64, 128},
      {"a part told the pitch alone: the full panorama's centre", leftStripPitchTold, 0, 0, 8, 45, -1, -1},
  };
  for (const Case& c : cases) {
    // Each case starts from a view that has been turned, resized and narrowed, so the reset must
    // undo all of it.
    Look(33, -20, 64);
    rig.Camera1.AngleOfView = 20;
    Open(c.metadata);
    EXPECT_FLOAT_EQ(rig.Yaw(), c.yaw) << c.name;
    EXPECT_FLOAT_EQ(rig.Pitch(), c.pitch) << c.name;
    // Untagged resets give size 8. A start fov gives 1024.
    EXPECT_EQ(rig.Size(), c.size) << c.name;
    EXPECT_NEAR(rig.Camera1.AngleOfView, c.angle, 0.01) << c.name;
    const QImage frame = Frame();
    const QRgb pixel = Centre(frame);
    if (c.red >= 0) {
      EXPECT_NEAR(qRed(pixel), c.red, 4) << c.name;
      EXPECT_NEAR(qGreen(pixel), c.green, 4) << c.name;
    }
  }
  // A part of a tilted camera's panorama: its centre through the pose.
  TPanoMetadata tilted = leftStrip;
  tilted.PosePitch = 20;
  tilted.PoseRoll = 10;
  Open(tilted);
  EXPECT_NEAR(qRed(Centre(Frame())), 128, 4) << "a tilted part";
  EXPECT_NEAR(qGreen(Centre(Frame())), 128, 4) << "a tilted part";
  // 60 degrees across: the right edge of the view lies 30 right of its centre.
  Open(Starting(std::nullopt, std::nullopt, 60));
  const QImage frame = Frame();
  EXPECT_NEAR(qRed(frame.pixel(frame.width() - 1, frame.height() / 2)), (0.5 + 30.0 / 360) * 256, 4);
}

// A camera rolled by r records the world's horizon turned counterclockwise:
// tan(elevation) = sin(heading from the centre) * tan(r). Levelled, that
// horizon lies at pitch 0 wherever the view turns.
TEST_F(PanoRenderTest, PoseRollLevelsTheHorizon) {
  const QRgb sky = qRgb(40, 80, 230), ground = qRgb(200, 90, 30);
  const double pi = std::numbers::pi;
  for (double roll : {10.0, -15.0}) {
    QImage picture(720, 360, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        // Headings run from -pi at the left column to pi at the right, and elevations from pi/2 at
        // the top row to -pi/2 at the bottom, each taken at the pixel's centre.
        const double heading = ((x + 0.5) / picture.width() - 0.5) * 2 * pi;
        const double elevation = (0.5 - (y + 0.5) / picture.height()) * pi;
        const bool above = std::tan(elevation) > std::sin(heading) * std::tan(roll * pi / 180);
        picture.setPixel(x, y, above ? sky : ground);
      }
    MakeViewport();
    Show(picture);
    Open(Posed(0, 0, roll));
    // 160 pixels span 45 degrees: 18 pixels are about 5 degrees.
    for (float yaw : {-90.0f, -45.0f, 0.0f, 60.0f, 90.0f, 180.0f}) {
      Look(yaw, 0);
      const QImage frame = Frame();
      const int cx = frame.width() / 2, cy = frame.height() / 2;
      for (int dx : {-100, 0, 100}) {
        // Three columns above and below the middle must hold the pure sky and ground colours. The
        // horizon must be level across the view, not just at its centre.
        EXPECT_EQ(frame.pixel(cx + dx, cy - 18), sky) << "roll " << roll << ", yaw " << yaw << ", x " << dx;
        EXPECT_EQ(frame.pixel(cx + dx, cy + 18), ground) << "roll " << roll << ", yaw " << yaw << ", x " << dx;
      }
    }
  }
}

// Numbers that do not describe a drawable part draw exactly as untagged.
TEST_F(PanoRenderTest, BadNumbersDrawAsUntagged) {
  Show(UvPicture(512, 256));
  Look(30, 20, 64);
  // The reference frame. Every bad case must match it exactly.
  const QImage untagged = SettledFrame();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Does not fit in a 32-bit int.
  const int64_t huge = int64_t{1} << 31;
  struct Case {
    const char* name;
    TPanoMetadata metadata;
  };
  TPanoMetadata badPose = Posed(nan, nan, inf);
  badPose.InitialHeading = inf;
  badPose.InitialPitch = nan;
  const Case cases[] = {
      {"negative left", Cropped(1000, 500, 500, 250, -1, 0)},
      {"negative width", Cropped(1000, 500, -500, 250, 0, 0)},
      {"zero width", Cropped(1000, 500, 0, 250, 0, 0)},
      {"zero height", Cropped(1000, 500, 500, 0, 0, 0)},
      {"zero full size", Cropped(0, 0, 0, 0, 0, 0)},
      {"crop wider than full", Cropped(1000, 500, 1001, 250, 0, 0)},
      {"crop below the bottom", Cropped(1000, 500, 500, 250, 0, 251)},
      {"left past the right edge", Cropped(1000, 500, 500, 250, 1000, 0)},
      {"full sizes of 2^31", Cropped(huge, huge, 1000, 500, 0, 0)},
      {"bounds not a number", Bounded(nan, 0, 0, 0)},
      {"bounds leaving nothing", Bounded(0.5, 0, 0.5, 0)},
      {"bounds negative", Bounded(-0.25, 0, 0.25, 0)},
      {"pose and start not finite", badPose},
  };
  for (const Case& c : cases) {
    Open(c.metadata);
    Look(30, 20, 64);
    // The bad tags must give the full layout, not just a similar-looking picture.
    EXPECT_TRUE(viewport->Renderer().Layout().IsFull()) << c.name;
    EXPECT_EQ(Frame(), untagged) << c.name;
  }
  // A layout given straight to the view is checked too: no span may be empty.
  const TPanoLayout layouts[] = {
      {nan, 0, 1, 1, 0, 0, 1, 1}, {0.5, 0, 0.5, 1, 0, 0, 1, 1}, {0.8, 0, 0.2, 1, 0, 0, 1, 1},
      {0, 0, 1, 1, 0.5, 0, 0.5, 1}, {0, 0, 1, 1, 0, 0.7, 1, 0.7}, {0, -0.1, 1, 1, 0, 0, 1, 1},
      {0.2, 0, 1.3, 1, 0, 0, 1, 1}, {0, 0, 1, 1.5, 0, 0, 1, 1},    {0, 0, 1, 1, 0, 0, inf, 1},
  };
  // Each of these layouts breaks the view's checks, so the view draws the untagged frame.
  for (const TPanoLayout& layout : layouts) {
    viewport->SetLayout(layout);
    EXPECT_EQ(Frame(), untagged) << layout.U0 << " " << layout.U1 << " " << layout.S0 << " " << layout.S1;
  }
}

// The full layout takes the untagged drawing's own shader: after a crop and
// back, every pixel is as it was, with and without the mip chain and tiles.
TEST_F(PanoRenderTest, TheFullLayoutDrawsAsUntagged) {
  for (int limit : {0, 128}) {
    MakeViewport();
    Show(UvPicture(512, 256), limit);
    Look(-70, 35, 256);
    const QImage before = SettledFrame();
    viewport->SetLayout(PanoLayoutOf(Cropped(1000, 500, 250, 250, 500, 125)));
    // The crop must change the frame. Otherwise the comparison after it would prove nothing.
    EXPECT_NE(Frame(), before) << limit;
    viewport->SetLayout(PanoLayoutOf({}));
    // Exact equality: returning to the full layout may not leave even one pixel changed.
    EXPECT_EQ(Frame(), before) << limit;
  }
}

TEST_F(PanoRenderTest, TilesDrawACropAsOneTextureDoes) {
  const QImage picture = UvPicture(512, 256);
  // u runs from 1650/2000 = 0.825 to 2350/2000 = 1.175.
  const TPanoLayout layout = PanoLayoutOf(Cropped(2000, 1000, 700, 600, 1650, 200));  // wraps, off the equator
  struct View {
    float yaw, pitch, size;
  };
  for (const View& view : {View{150, 10, 1024}, View{-130, -25, 1024}, View{180, 0, 8}}) {
    Look(view.yaw, view.pitch, view.size);
    // Built twice with the same aim: first as one texture, then with a limit of 128, so only the
    // tiling differs between the two frames.
    MakeViewport();
    viewport->SetLayout(layout);
    Show(picture);
    const QImage whole = SettledFrame();
    ASSERT_EQ(viewport->Renderer().TileCount(), 1);
    MakeViewport();
    viewport->SetLayout(layout);
    Show(picture, 128);
    const QImage tiled = SettledFrame();
    EXPECT_GT(viewport->Renderer().TileCount(), 4);
    EXPECT_LE(WorstDifference(whole, tiled), 3) << "yaw " << view.yaw;
    // Black pixels are counted in the one-texture frame. Having both black pixels and others in
    // view means the comparison covers the crop's edge.
    int black = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) black += IsBlack(whole.pixel(x, y));
    EXPECT_GT(black, 0) << "the view reaches past the crop";
    EXPECT_LT(black, whole.width() * whole.height()) << "the view shows the crop";
  }
}

// The crop's edges are steps in the picture coordinates, and at the wrap
// the coordinate jumps by a whole turn: a sampler that took its mip level
// from them would blur the edge's texels into the whole picture's average.
TEST_F(PanoRenderTest, MipmapsHoldAtTheCropsEdges) {
  // White in the first and last 128 columns, blue between, so texels at the picture's own edges
  // are white. A blur towards the average would pull them towards blue.
  QImage picture(1024, 512, QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, x < 128 || x >= 896 ? qRgb(255, 255, 255) : qRgb(0, 0, 255));
  for (const TPanoMetadata& metadata : {Cropped(1000, 500, 200, 500, 900, 0), Cropped(1000, 500, 200, 500, 100, 0)}) {
    const TPanoLayout layout = PanoLayoutOf(metadata);
    // Aims at the crop's middle. (0.9 + 1.1) / 2 = 1.0 gives yaw 180, and (0.1 + 0.3) / 2 = 0.2
    // gives yaw -108.
    Look(static_cast<float>(((layout.U0 + layout.U1) / 2 - 0.5) * 360), 0, 8);
    MakeViewport();
    viewport->SetLayout(layout);
    Show(picture);
    const QImage frame = SettledFrame();
    int edges = 0;
    for (int y = frame.height() / 3; y < frame.height() * 2 / 3; ++y)
      for (int x = 1; x + 1 < frame.width(); ++x) {
        const bool outside = IsBlack(frame.pixel(x, y));
        // Counts only drawn pixels that have a black neighbour on the left or right, that is,
        // pixels at the crop's edge.
        if (outside || (!IsBlack(frame.pixel(x - 1, y)) && !IsBlack(frame.pixel(x + 1, y)))) continue;
        ++edges;
        EXPECT_GT(qRed(frame.pixel(x, y)), 200) << "U0 " << layout.U0 << ": " << x << "," << y;
      }
    // A floor on the count, so a frame with no edges in view cannot pass.
    EXPECT_GT(edges, 40) << "U0 " << layout.U0;
  }
}

// --render and the snapshots draw what the window shows: the same layout,
// pose and start, whether the view comes from a window or a framebuffer.
TEST_F(PanoRenderTest, TheRenderCommandDrawsWhatTheWindowShows) {
  TPanoMetadata metadata = Cropped(2000, 1000, 1200, 500, 300, 200);
  metadata.PoseRoll = 12;
  metadata.PosePitch = -6;
  metadata.InitialHeading = 40;
  metadata.InitialHorizontalFov = 100;
  const QImage picture = UvPicture(512, 256);
  Show(picture);
  Open(metadata);
  const QImage shown = SettledFrame();

  // The framebuffer path draws with a rig and a context of its own, sharing nothing with the
  // viewport.
  TOffscreenRender offscreen;
  QString reason;
  ASSERT_TRUE(offscreen.Create(reason)) << reason.toStdString();
  TSceneRig rendered;
  BuildSphere(rendered.Mesh1.Data);
  TRenderOptions options;
  options.Width = shown.width();
  options.Height = shown.height();
  // The options carry only the frame size. The start view and pose come from the metadata, as Open
  // gives them to the window.
  SetRenderView(rendered, options, metadata);
  const QImage view = offscreen.Render(rendered, picture, shown.size(), PanoLayoutOf(metadata));
  ASSERT_EQ(view.size(), shown.size());
  // The two paths may differ by at most one step in any channel.
  EXPECT_LE(WorstDifference(view, shown), 1);
}

// Checks that the options turn the view from the tags' start rather than replacing it.
TEST(RenderView, TheOptionsTurnFromTheStart) {
  TPanoMetadata tagged = Posed(30, 4, 0);
  tagged.InitialHeading = 80;
  tagged.InitialPitch = 10;
  tagged.InitialHorizontalFov = 60;
  struct Case {
    const char* name;
    TPanoMetadata metadata;
    float yaw, pitch, size;
    bool sizeGiven;
    float expectYaw, expectPitch, expectSize, expectAngle;
  };
  // Tagged: 80 - 30 gives yaw 50. Adding 20 gives 70. A pitch of 10 + 85 is held at 90. When a
  // size is given, the camera's own angle of 45 is kept instead of the start fov.
  const Case cases[] = {
      {"untagged, plain", {}, 0, 0, 8, false, 0, 0, 8, 45},
      {"untagged, turned", {}, -30, 45, 64, true, -30, 45, 64, 45},
      {"tagged, plain", tagged, 0, 0, 8, false, 50, 10, 1024, 32.2f},
      {"tagged, turned from its start", tagged, 20, 85, 8, false, 70, 90, 1024, 32.2f},
      {"tagged, another size takes the camera's own angle", tagged, 0, 0, 16, true, 50, 10, 16, 45},
  };
  for (const Case& c : cases) {
    TSceneRig rig;
    TRenderOptions options;
    options.Yaw = c.yaw;
    options.Pitch = c.pitch;
    options.Size = c.size;
    options.SizeGiven = c.sizeGiven;
    options.Width = 1280;
    options.Height = 640;
    SetRenderView(rig, options, c.metadata);
    EXPECT_FLOAT_EQ(rig.Yaw(), c.expectYaw) << c.name;
    EXPECT_FLOAT_EQ(rig.Pitch(), c.expectPitch) << c.name;
    EXPECT_EQ(rig.Size(), c.expectSize) << c.name;
    EXPECT_NEAR(rig.Camera1.AngleOfView, c.expectAngle, 0.05) << c.name;
    // The mesh's pose pitch comes straight from the tags, whatever the options say.
    EXPECT_FLOAT_EQ(rig.Mesh1.Pose.Pitch, static_cast<float>(c.metadata.PosePitch)) << c.name;
  }
}
