#include "uViewport3D.h"

#include <QOpenGLContext>

TViewport3D::TViewport3D(TSceneRig& rig, QWidget* parent) : TViewWidget<QOpenGLWidget>(parent), FRig(rig) {
  // Another frame as soon as this one is on screen, for as long as OnFrame wants one.
  connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
    if (FMoreFrames) update();
  });
  FSettle.setSingleShot(true);
  FSettle.setInterval(TSphereRenderer::kSettleMs + 10);
  connect(&FSettle, &QTimer::timeout, this, qOverload<>(&QWidget::update));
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
  makeCurrent();
  FRenderer.Reserve(size);
  doneCurrent();
}

void TViewport3D::initializeGL() {
  // The context can be replaced (reparenting, screen change): free the old
  // objects with their own context current.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TViewport3D::ReleaseGL, Qt::UniqueConnection);
  FRenderer.Initialize(FRig.Mesh1.Data, FMaxTextureSize);
  FRenderer.SetDeferMipmaps(true);
  if (PictureSource) FRenderer.SetPicture(PictureSource());
}

void TViewport3D::ReleaseGL() {
  if (!FRenderer.IsInitialized() || !context()) return;
  makeCurrent();
  FRenderer.Release();
  doneCurrent();
}

void TViewport3D::paintGL() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
  FMoreFrames = OnFrame && OnFrame();
  const float aspect = height() > 0 ? static_cast<float>(width()) / static_cast<float>(height()) : 1.0f;
  FRenderer.Render(pixels, FRig.ModelViewProjection(aspect));
  if (FRenderer.MipmapsPending()) FSettle.start();
}
