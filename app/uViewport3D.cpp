#include "uViewport3D.h"

#include "uControl.h"
#include "uFileName.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWheelEvent>

TViewport3D::TViewport3D(TSceneRig& rig, QWidget* parent) : QOpenGLWidget(parent), FRig(rig) {
  setAcceptDrops(true);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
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

void TViewport3D::resizeEvent(QResizeEvent* event) {
  QOpenGLWidget::resizeEvent(event);
  TControl::AlignChildren(this);
}

void TViewport3D::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(event->button(), event->position().x(), event->position().y());
}

void TViewport3D::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnMouseDoubleClick)
    OnMouseDoubleClick(event->button(), event->position().x(), event->position().y());
  else
    mousePressEvent(event);
}

void TViewport3D::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(event->position().x(), event->position().y());
}

void TViewport3D::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(event->button(), event->position().x(), event->position().y());
}

void TViewport3D::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // A horizontal-only scroll, or an event with no movement at all, is no notch of the wheel.
  if (delta == 0) return;
  const int notch = FWheel.Add(delta);
  if (notch != 0 && OnMouseWheel) OnMouseWheel(notch * TWheelNotches::kNotch, event->modifiers());
}

bool TViewport3D::event(QEvent* event) {
  // Tab and Shift+Tab are keys of the view, not a move of the focus.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QOpenGLWidget::event(event);
}

void TViewport3D::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown && OnKeyDown(event->key(), event->modifiers(), event->isAutoRepeat()))
    event->accept();
  else
    event->ignore();
}

void TViewport3D::keyReleaseEvent(QKeyEvent* event) {
  if (OnKeyUp) OnKeyUp(event->key(), event->modifiers(), event->isAutoRepeat());
  event->ignore();
}

void TViewport3D::focusOutEvent(QFocusEvent* event) {
  QOpenGLWidget::focusOutEvent(event);
  if (OnFocusLost) OnFocusLost();
}

// Every drag shows the copy cursor, whatever it carries.
void TViewport3D::dragEnterEvent(QDragEnterEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TViewport3D::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TViewport3D::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << FileNameFromUrl(url);
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (OnDragDrop) OnDragDrop(files);
}
