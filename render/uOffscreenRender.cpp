#include "uOffscreenRender.h"

#include "uGLContext.h"
#include "uSphereRenderer.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>

namespace {

// The largest framebuffer this context can draw: a texture side that is also
// within the viewport's limits.
int MaxFramebufferSide(QOpenGLFunctions& gl) {
  GLint textureSize = 0, viewport[2] = {0, 0};
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
  gl.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  return std::min({static_cast<int>(textureSize), static_cast<int>(viewport[0]), static_cast<int>(viewport[1])});
}

}  // namespace

bool TOffscreenRender::Create(QString& reason) {
  return MakeOffscreenContextCurrent(FContext, FSurface, QStringLiteral("Orbel can't render"), reason);
}

QImage TOffscreenRender::Render(const TSceneRig& rig, const QImage& picture, const QSize& size,
                                const TPanoLayout& layout) {
  QOpenGLFunctions& gl = *FContext.functions();
  const int limit = MaxFramebufferSide(gl);
  if (size.width() > limit || size.height() > limit)
    throw std::runtime_error(QStringLiteral("A view of %1 x %2 pixels is more than this display's OpenGL draws "
                                            "(at most %3 on a side).")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(limit)
                                 .toStdString());
  QOpenGLFramebufferObject framebuffer(size);
  if (!framebuffer.isValid() || !framebuffer.bind())
    throw std::runtime_error("OpenGL cannot make a framebuffer for the view.");

  TSphereRenderer renderer;
  // Frees the renderer's GL objects while the context is still current, on every way out.
  const auto release = qScopeGuard([&renderer] { renderer.Release(); });
  // Only the drawing's own errors count below (a lost context may never clear).
  for (int i = 0; i < 8 && gl.glGetError() != GL_NO_ERROR; ++i) {
  }
  renderer.Initialize(rig.Mesh1.Data);
  renderer.SetPicture(picture);
  renderer.SetLayout(layout);
  if (rig.Lens.IsCamera())
    renderer.Render(size, rig.ModelViewProjection(static_cast<float>(size.width()) / size.height()));
  else
    renderer.Render(size, RayPassOf(rig, size));
  gl.glFinish();
  // A texture the driver could not hold draws black without failing otherwise.
  if (const GLenum error = gl.glGetError(); error != GL_NO_ERROR)
    throw std::runtime_error(
        QStringLiteral("OpenGL failed to draw the view (error 0x%1).").arg(error, 4, 16, QChar(u'0')).toStdString());
  const QImage frame = framebuffer.toImage();
  if (frame.isNull()) throw std::runtime_error("The view cannot be read back from OpenGL.");
  return frame.convertToFormat(QImage::Format_RGB32);
}
