#pragma once
// The 3D viewport: draws the sphere through the camera rig and carries the
// overlay controls as children. It records state outside the GL callbacks;
// nothing re-uploads or redraws unless the picture or the view changed.

#include "uSphere.h"
#include "uSphereRenderer.h"
#include "uViewMotion.h"

#include <QOpenGLWidget>
#include <QStringList>
#include <QTimer>

#include <functional>

class TViewport3D : public QOpenGLWidget {
  Q_OBJECT

 public:
  TViewport3D(TSceneRig& rig, QWidget* parent = nullptr);
  ~TViewport3D() override;

  // The picture the sphere shows (implicitly shared, uploaded on the next frame).
  void SetPicture(const QImage& picture);
  // Allocates the textures for a picture of this size now, so a caller that
  // decodes it on another thread overlaps the two (no-op before the first frame).
  void ReserveTextures(const QSize& size);
  // Gives the picture again when a new GL context needs it (the renderer lets
  // go of the pixels once they are uploaded).
  std::function<QImage()> PictureSource;
  // Lowers the texture size limit for the next GL initialisation (tests).
  void SetMaxTextureSize(int size) { FMaxTextureSize = size; }
  const TSphereRenderer& Renderer() const { return FRenderer; }

  // Pointer input in logical pixels; the window's handlers.
  std::function<void(Qt::MouseButton, float x, float y)> OnMouseDown;
  std::function<void(float x, float y)> OnMouseMove;
  std::function<void(Qt::MouseButton, float x, float y)> OnMouseUp;
  // One notch at a time (+-120), whatever the wheel or touchpad sends.
  std::function<void(int delta, Qt::KeyboardModifiers modifiers)> OnMouseWheel;
  std::function<void(Qt::MouseButton, float x, float y)> OnMouseDoubleClick;
  std::function<void(const QStringList& files)> OnDragDrop;

  // Keys, beside the pointer: true when the key did something. Tab comes
  // here too instead of moving the focus.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)> OnKeyDown;
  std::function<void(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)> OnKeyUp;
  // The keys' releases will go elsewhere.
  std::function<void()> OnFocusLost;
  // Runs before each frame is drawn; true asks for the frame after it too
  // (a held key turning the view), so the view moves every frame and no more.
  std::function<bool()> OnFrame;

 protected:
  void initializeGL() override;
  void paintGL() override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ReleaseGL();
  QTimer FSettle;  // redraws once a new picture rests, for its mip chain
  bool FMoreFrames = false;  // OnFrame asked for the next frame
  TWheelNotches FWheel;

  TSceneRig& FRig;
  TSphereRenderer FRenderer;
  int FMaxTextureSize = 0;
};
