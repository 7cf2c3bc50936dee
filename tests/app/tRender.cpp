// Renders the sphere under a real GL context and reads the pixels back.
#include "tPictures.h"
#include "tViewportTest.h"
#include "uSphere.h"
#include "uViewport3D.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class RenderTest : public TViewportTest {};

}  // namespace

TEST_F(RenderTest, ViewDirectionsShowTheirPartOfThePicture) {
  Show(UvPicture(512, 256));
  struct Case {
    const char* name;
    float yaw, pitch, size;
    int red, green;  // expected u * 256, v * 256 at the view centre; -1: any
  };
  const Case cases[] = {
      {"reset looks at the centre", 0, 0, 8, 128, 128},
      {"yaw 90 looks at u = 0.75", 90, 0, 8, 192, 128},
      {"yaw -90 looks at u = 0.25", -90, 0, 1024, 64, 128},
      {"pitch 45 looks above the horizon", 0, 45, 1024, 128, 64},
      {"pitch 90 looks at the top row", 0, 90, 1024, -1, 0},
      {"pitch -90 looks at the bottom row", 0, -90, 1024, -1, 255},
  };
  for (const Case& c : cases) {
    rig.DummyY.RotationAngle.Y = c.yaw;
    rig.DummyX.RotationAngle.X = c.pitch;
    rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = c.size;
    const QRgb pixel = Centre(Frame());
    if (c.red >= 0) {
      EXPECT_NEAR(qRed(pixel), c.red, 4) << c.name;
    }
    EXPECT_NEAR(qGreen(pixel), c.green, 4) << c.name;
  }
}

TEST_F(RenderTest, PictureIsNotMirroredAndTheNearHalfIsCulled) {
  Show(UvPicture(512, 256));
  const QImage frame = Frame();
  // From the centre, u grows to the right and v downward.
  const int cx = frame.width() / 2, cy = frame.height() / 2;
  EXPECT_GT(qRed(frame.pixel(cx + 60, cy)), qRed(frame.pixel(cx, cy)) + 10);
  EXPECT_GT(qGreen(frame.pixel(cx, cy + 40)), qGreen(frame.pixel(cx, cy)) + 10);
  // Drawn from outside, the centre would show the near side's u = 0 / 1 instead of 0.5.
  EXPECT_NEAR(qRed(Centre(frame)), 128, 4);
}

TEST_F(RenderTest, SeamShowsNoLine) {
  QImage grey(256, 128, QImage::Format_ARGB32);
  grey.fill(qRgb(90, 90, 90));
  Show(grey);
  rig.DummyY.RotationAngle.Y = 180;  // the seam runs through the view centre
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = 1024;
  const QImage frame = Frame();
  for (int y = 0; y < frame.height(); y += 7)
    for (int x = frame.width() / 2 - 3; x <= frame.width() / 2 + 3; ++x)
      ASSERT_NEAR(qRed(frame.pixel(x, y)), 90, 1) << x << "," << y;
}

TEST_F(RenderTest, TiledPictureLooksLikeOneTexture) {
  const QImage picture = UvPicture(512, 256);
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = 1024;
  rig.DummyY.RotationAngle.Y = 30;
  rig.DummyX.RotationAngle.X = 20;
  Show(picture);
  const QImage whole = Frame();
  ASSERT_EQ(viewport->Renderer().TileCount(), 1);

  // A new GL widget with a small limit: 512 x 256 becomes many tiles.
  viewport = std::make_unique<TViewport3D>(rig);
  viewport->resize(320, 160);
  Show(picture, 128);
  const QImage tiled = Frame();
  EXPECT_GT(viewport->Renderer().TileCount(), 4);
  ASSERT_EQ(tiled.size(), whole.size());
  int worst = 0;
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x) {
      const QRgb a = whole.pixel(x, y), b = tiled.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))});
    }
  EXPECT_LE(worst, 3);
}

TEST_F(RenderTest, UploadsOnlyWhenThePictureChanges) {
  Show(UvPicture(64, 32));
  Frame();
  Frame();
  EXPECT_EQ(viewport->Renderer().UploadCount(), 1);
  viewport->SetPicture(UvPicture(64, 32));
  Frame();
  EXPECT_EQ(viewport->Renderer().UploadCount(), 2);
}

// Textures allocated ahead of a picture still being decoded must neither
// disturb the picture shown meanwhile nor show anything but the new picture.
TEST_F(RenderTest, ReservedTexturesShowTheNextPictureExactly) {
  const QImage shown = UvPicture(64, 32), next = UvPicture(256, 128);
  rig.DummyY.RotationAngle.Y = 30;
  struct Case {
    const char* name;
    int limit;
    QSize reserved;
  };
  for (const Case& c : {Case{"one texture", 0, next.size()}, Case{"tiles", 128, next.size()},
                        Case{"another size is dropped", 0, QSize(100, 50)},
                        Case{"same size as the shown one", 0, shown.size()}}) {
    viewport = std::make_unique<TViewport3D>(rig);
    viewport->resize(320, 160);
    Show(next, c.limit);
    const QImage expected = SettledFrame();
    viewport->SetPicture(shown);
    const QImage before = SettledFrame();

    viewport->ReserveTextures(c.reserved);
    EXPECT_EQ(Frame(), before) << c.name;
    viewport->SetPicture(next);
    EXPECT_EQ(SettledFrame(), expected) << c.name;
    EXPECT_FALSE(viewport->Renderer().HasReservation()) << c.name;
  }
}

// A new picture is drawn from its full-size texture first; once it rests the
// viewport's own timer has the mip chain built, and a fine pattern seen from
// far averages out instead of aliasing.
TEST_F(RenderTest, MipChainFollowsOnceThePictureRests) {
  QImage checker(1024, 512, QImage::Format_ARGB32);
  for (int y = 0; y < checker.height(); ++y)
    for (int x = 0; x < checker.width(); ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = 8;
  Show(UvPicture(64, 32));
  viewport->SetPicture(checker);
  Frame();  // uploads it
  EXPECT_TRUE(viewport->Renderer().MipmapsPending());

  QTest::qWait(TSphereRenderer::kSettleMs + 500);
  EXPECT_FALSE(viewport->Renderer().MipmapsPending());
  const QImage frame = Frame();
  const int cx = frame.width() / 2, cy = frame.height() / 2;
  for (int y = cy - 4; y <= cy + 4; ++y)
    for (int x = cx - 4; x <= cx + 4; ++x) EXPECT_NEAR(qGray(frame.pixel(x, y)), 128, 24) << x << "," << y;
}

// A playing movie on a machine that falls behind: its frames come further
// apart than the settle time, and still no mip chain is built for any of
// them; once the movie stops, the last frame gets its chain.
TEST_F(RenderTest, NoMipChainWhilePicturesAreInMotion) {
  Show(UvPicture(64, 32));
  viewport->SetPicturesInMotion(true);
  for (int frame = 0; frame < 3; ++frame) {
    viewport->SetPicture(UvPicture(256 + 2 * frame, 128));
    Frame();
    QTest::qWait(TSphereRenderer::kSettleMs + 100);
    Frame();
    EXPECT_TRUE(viewport->Renderer().MipmapsPending()) << "frame " << frame;
  }
  viewport->SetPicturesInMotion(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !viewport->Renderer().MipmapsPending(); }, 3000));
}

// Pictures reach the GL on the uploader's thread; the GUI thread uploads none.
TEST_F(RenderTest, PicturesAreUploadedByTheWorker) {
  const int workerUploads = TTextureUploader::WorkerUploads();
  static std::atomic<int> onGuiThread;
  onGuiThread = 0;
  TTextureUploader::BeforeUpload = [] {
    onGuiThread += QThread::currentThread() == QCoreApplication::instance()->thread();
  };
  Show(UvPicture(512, 256), 128);  // tiled, too
  rig.DummyY.RotationAngle.Y = 30;
  const QImage first = Frame();
  viewport->SetPicture(UvPicture(256, 128));
  Frame();
  TTextureUploader::BeforeUpload = nullptr;
  EXPECT_EQ(viewport->Renderer().UploadCount(), 2);
  EXPECT_EQ(viewport->Renderer().OwnUploadCount(), 0);
  EXPECT_EQ(TTextureUploader::WorkerUploads() - workerUploads, 2);
  EXPECT_EQ(onGuiThread, 0);
  EXPECT_GT(qRed(Centre(first)), 100) << "the tiled picture was drawn";
}

// The worker's textures and mip chains draw what the GUI thread's own do.
TEST_F(RenderTest, WorkerDrawsWhatTheGuiThreadDraws) {
  QImage picture = UvPicture(1000, 500);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); x += 3) picture.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, 40));
  rig.DummyY.RotationAngle.Y = 40;
  rig.DummyX.RotationAngle.X = 10;
  for (const float size : {1024.0f, 8.0f})  // near: the picture itself; far: its mip chain
    for (const int limit : {0, 256}) {
      rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = size;
      QImage frames[2];
      for (const bool threaded : {false, true}) {
        viewport = std::make_unique<TViewport3D>(rig);
        viewport->resize(320, 160);
        viewport->SetThreadedUpload(threaded);
        Show(picture, limit);
        frames[threaded] = SettledFrame();
        EXPECT_EQ(viewport->Renderer().OwnUploadCount(), threaded ? 0 : 1);
        EXPECT_FALSE(viewport->Renderer().MipmapsPending());
      }
      int worst = 0;
      for (int y = 0; y < frames[0].height(); ++y)
        for (int x = 0; x < frames[0].width(); ++x) {
          const QRgb a = frames[0].pixel(x, y), b = frames[1].pixel(x, y);
          worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
        }
      EXPECT_EQ(worst, 0) << "size " << size << ", texture limit " << limit;
    }
}

namespace {

QImage Plain(int width, QRgb colour) {
  QImage picture(width, width / 2, QImage::Format_ARGB32);
  picture.fill(colour);
  return picture;
}

// Holds the worker at the start of each picture until let go.
struct TUploadGate {
  static inline QSemaphore Open{0};
  TUploadGate() {
    Open.acquire(Open.available());
    TTextureUploader::BeforeUpload = [] { Open.acquire(); };
  }
  ~TUploadGate() {
    TTextureUploader::BeforeUpload = nullptr;
    Open.release(100);
  }
};

}  // namespace

// While a picture is on its way the view draws the one it has; a newer
// picture of another size voids the older one, which is never shown.
TEST_F(RenderTest, OldPictureStaysUntilTheNewIsReadyAndANewerOneVoidsIt) {
  const QRgb red = qRgb(200, 0, 0), blue = qRgb(0, 0, 200), green = qRgb(0, 200, 0);
  Show(Plain(64, red));
  EXPECT_EQ(Centre(Frame()), red);
  const int shown = viewport->Renderer().UploadCount();
  {
    TUploadGate gate;
    viewport->SetPicture(Plain(128, blue));
    EXPECT_EQ(Centre(viewport->grabFramebuffer()), red) << "blue is held on the worker";
    viewport->SetPicture(Plain(256, green));
    EXPECT_EQ(Centre(viewport->grabFramebuffer()), red);
    EXPECT_TRUE(viewport->Renderer().UploadPending());
  }
  EXPECT_EQ(Centre(Frame()), green);
  EXPECT_EQ(viewport->Renderer().UploadCount(), shown + 1) << "blue was voided, not shown";
  EXPECT_FALSE(viewport->Renderer().UploadPending());
}

// The viewport's context is replaced (its widget moves to another window)
// while a picture is being uploaded: the old worker ends and frees its work,
// a new one shows the picture.
TEST_F(RenderTest, ContextReplacedDuringAnUpload) {
  const QRgb red = qRgb(200, 0, 0), blue = qRgb(0, 0, 200);
  Show(Plain(64, red));
  EXPECT_EQ(Centre(Frame()), red);
  const int workers = TTextureUploader::Workers();
  int destroyed = 0;
  QObject::connect(viewport->context(), &QOpenGLContext::aboutToBeDestroyed, [&destroyed] { ++destroyed; });
  const QImage next = Plain(128, blue);
  viewport->PictureSource = [next] { return next; };
  QWidget window;
  {
    TUploadGate gate;
    viewport->SetPicture(next);
    viewport->grabFramebuffer();  // hands it to the worker, which holds it
    viewport->setParent(&window);
    viewport->move(0, 0);
    window.resize(viewport->size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    viewport->show();
    viewport->grabFramebuffer();  // the new context hands the picture to a new worker
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Centre(Frame()), blue);
  EXPECT_TRUE(QTest::qWaitFor([&] { return TTextureUploader::Workers() == workers; }, 5000))
      << "the old worker ended";
  viewport.reset();  // closes during nothing in flight; then with one in flight below
  viewport = std::make_unique<TViewport3D>(rig);
  viewport->resize(320, 160);
  Show(Plain(64, red));
  Frame();
  TUploadGate gate;
  viewport->SetPicture(Plain(128, blue));
  viewport->grabFramebuffer();
  viewport.reset();  // must not wait for the held upload
}

TEST_F(RenderTest, OnlyAVerticalWheelTurnReachesTheHandler) {
  std::vector<int> deltas;
  viewport->OnMouseWheel = [&deltas](int delta, Qt::KeyboardModifiers) { deltas.push_back(delta); };
  // No movement at all, a sideways scroll, then one notch towards the user.
  for (const QPoint angle : {QPoint(0, 0), QPoint(120, 0), QPoint(0, -120)}) {
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), {}, angle, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport.get(), &event);
  }
  EXPECT_EQ(deltas, std::vector<int>{-120});
}

TEST(TilePlan, CoversThePictureWithBorders) {
  struct Case {
    int width, height, limit;
    size_t tiles;
  };
  for (const Case& c : {Case{8192, 4096, 16384, 1}, Case{8192, 4096, 4096, 3 * 1}, Case{20000, 10000, 8192, 3 * 2},
                        Case{100, 50, 64, 4 * 1}}) {
    const auto tiles = TSphereRenderer::PlanTiles(c.width, c.height, c.limit);
    EXPECT_EQ(tiles.size(), c.tiles) << c.width << "x" << c.height << " at " << c.limit;
    long long covered = 0;
    for (const auto& t : tiles) {
      EXPECT_LE(t.TexWidth, c.limit);
      EXPECT_LE(t.TexHeight, c.limit);
      EXPECT_LE(t.TexX, t.X0);
      EXPECT_GE(t.TexX + t.TexWidth, t.X1);
      EXPECT_LE(t.TexY, t.Y0);
      EXPECT_GE(t.TexY + t.TexHeight, t.Y1);
      // The texels come from the picture.
      EXPECT_GE(t.TexX, 0);
      EXPECT_GE(t.TexY, 0);
      EXPECT_LE(t.TexX + t.TexWidth, c.width);
      EXPECT_LE(t.TexY + t.TexHeight, c.height);
      // An edge shared with another tile has texels beyond it, for the filter.
      const int left = t.X0 - t.TexX, right = t.TexX + t.TexWidth - t.X1;
      const int top = t.Y0 - t.TexY, bottom = t.TexY + t.TexHeight - t.Y1;
      EXPECT_GE(t.X0 == 0 ? 4 : left, 4);
      EXPECT_GE(t.X1 == c.width ? 4 : right, 4);
      EXPECT_GE(t.Y0 == 0 ? 4 : top, 4);
      EXPECT_GE(t.Y1 == c.height ? 4 : bottom, 4);
      covered += static_cast<long long>(t.X1 - t.X0) * (t.Y1 - t.Y0);
    }
    EXPECT_EQ(covered, static_cast<long long>(c.width) * c.height);
  }
}
