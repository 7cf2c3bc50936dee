#pragma once
// Renders the sphere through the camera rig without a window: the same
// renderer the viewport uses, drawing into a framebuffer object on an
// off-screen surface. Needs a QGuiApplication whose platform gives OpenGL,
// and the default surface format the viewport uses; main thread.

#include "uPanoMetadata.h"
#include "uSphere.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSize>
#include <QString>

class TOffscreenRender {
 public:
  // Makes the context current on its surface. False with a reason for the
  // user when the display offers no usable OpenGL 3.3: checked before
  // anything is decoded.
  bool Create(QString& reason);

  // The view of picture at size pixels, opaque (Format_RGB32), the picture
  // lying on the sphere by layout. The rig's mesh data must be built. Throws
  // std::runtime_error when OpenGL cannot make it, including a GL error (out
  // of memory) while drawing.
  QImage Render(const TSceneRig& rig, const QImage& picture, const QSize& size, const TPanoLayout& layout = {});

 private:
  QOpenGLContext FContext;
  QOffscreenSurface FSurface;
};
