#pragma once
// What the window asks of the view that shows the sphere. The GL viewport is
// the real one; a plain widget that draws nothing stands in where there is no
// GL context, so the window's logic runs all the same.

#include "uPanoMetadata.h"

#include <QImage>
#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

class TView {
 public:
  virtual ~TView() = default;

  // The widget on screen: it takes the pointer and the keys, and carries the
  // overlay controls as children.
  virtual QWidget* Widget() = 0;
  // The picture the sphere shows (implicitly shared, uploaded on the next frame).
  virtual void SetPicture(const QImage& picture) = 0;
  // Where on the sphere the picture lies (the full sphere by default); stays
  // for the pictures that follow, such as a movie's frames, until set again.
  virtual void SetLayout(const TPanoLayout& layout) = 0;
  // Allocates the textures for a picture of this size now, so a caller that
  // decodes it on another thread overlaps the two (no-op before the first frame).
  virtual void ReserveTextures(const QSize& size) = 0;
  // The pictures a step may show next: where it can, the view makes their
  // textures now, so showing one of them costs one frame.
  virtual void PrepareAhead(const std::vector<QImage>& pictures) { Q_UNUSED(pictures); }
  // While pictures keep coming (a movie plays), the view spends no time on
  // what only a resting picture needs (its mip chain).
  virtual void SetPicturesInMotion(bool inMotion) { Q_UNUSED(inMotion); }
  // Asks for the next frame; the rig or the picture changed.
  virtual void Redraw() = 0;
  // The 3D view alone, without the overlays, drawn now at device-pixel size.
  virtual QImage Grab() = 0;

  // Gives the picture again when a new GL context needs it (the renderer lets
  // go of the pixels once they are uploaded).
  std::function<QImage()> PictureSource;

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
};
