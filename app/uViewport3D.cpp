#include "uViewport3D.h"

#include <QElapsedTimer>
#include <QOpenGLContext>

#include <algorithm>

TViewport3D::TViewport3D(TSceneRig& rig, QWidget* parent) : TViewWidget<QOpenGLWidget>(parent), FRig(rig) {
  // Another frame as soon as this one is on screen, for as long as OnFrame wants one.
  connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
    if (FMoreFrames) update();
  });
  FSettle.setSingleShot(true);
  FSettle.setInterval(TSphereRenderer::kSettleMs + 10);
  connect(&FSettle, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  connect(&FUploader, &TTextureUploader::ResultsReady, this, qOverload<>(&QWidget::update));
  FRenderer.SetUploader(&FUploader);
}

TViewport3D::~TViewport3D() { ReleaseGL(); }

void TViewport3D::SetPicture(const QImage& picture) {
  FRenderer.SetPicture(picture);
  update();
}

void TViewport3D::SetLayout(const TPanoLayout& layout) {
  FRenderer.SetLayout(layout);
  update();
}

void TViewport3D::ReserveTextures(const QSize& size) {
  if (!FRenderer.IsInitialized() || !context()) return;
  if (FUploader.IsRunning()) {
    FUploader.Reserve(size, FRenderer.MaxTextureSize());
    return;
  }
  makeCurrent();
  FRenderer.Reserve(size);
  doneCurrent();
}

void TViewport3D::PrepareAhead(const std::vector<QImage>& pictures) {
  if (FRenderer.IsInitialized() && FUploader.IsRunning()) FUploader.Prepare(pictures, FRenderer.MaxTextureSize());
}

void TViewport3D::SetPicturesInMotion(bool inMotion) {
  FRenderer.SetInMotion(inMotion);
  if (!inMotion && FRenderer.MipmapsPending()) FSettle.start();
}

void TViewport3D::initializeGL() {
  // The context can be replaced (reparenting, screen change): free the old
  // objects with their own context current.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TViewport3D::ReleaseGL, Qt::UniqueConnection);
  FRenderer.Initialize(FRig.Mesh1.Data, FMaxTextureSize);
  FRenderer.SetDeferMipmaps(true);
  // Its context shares with this one; made against each new context.
  if (FThreadedUpload && FUploader.Start(context())) makeCurrent();
  if (PictureSource) FRenderer.SetPicture(PictureSource());
}

void TViewport3D::ReleaseGL() {
  if (!FRenderer.IsInitialized() || !context()) return;
  makeCurrent();
  FRenderer.Release();
  doneCurrent();
  // Without waiting: the worker frees what it made with its own context.
  FUploader.Stop();
}

bool TViewport3D::WaitForUpload(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // A taken picture may ask for its mip chain in the same paint: a few rounds.
  for (int round = 0; round < 4; ++round) {
    if (!FUploader.WaitIdle(static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed())))) return false;
    if (!FUploader.Busy() && !FRenderer.UploadPending()) return true;
    grabFramebuffer();  // paints: takes the finished work in
  }
  return !FUploader.Busy() && !FRenderer.UploadPending();
}

QImage TViewport3D::Grab() {
  WaitForUpload();
  return grabFramebuffer();
}

void TViewport3D::paintGL() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
  FMoreFrames = OnFrame && OnFrame();
  if (FRig.Lens.IsCamera()) {
    const float aspect = height() > 0 ? static_cast<float>(width()) / static_cast<float>(height()) : 1.0f;
    FRenderer.Render(pixels, FRig.ModelViewProjection(aspect));
  } else {
    FRenderer.Render(pixels, RayPassOf(FRig, pixels));
  }
  if (FRenderer.MipmapsPending() && !FRenderer.InMotion()) FSettle.start();
}
