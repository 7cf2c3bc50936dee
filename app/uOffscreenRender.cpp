/*
 * Draws one frame of the sphere without a window. It makes its own OpenGL context and off-screen
 * surface, checks the requested size against the context's limits, binds a framebuffer object,
 * runs the sphere renderer into it and reads the pixels back. Each call builds and drops its own
 * context, so nothing lasts between calls. Every stage that fails throws std::runtime_error with a
 * message for the user.
 */
#include "uOffscreenRender.h"

#include "uSphereRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// The largest framebuffer this context can draw: a texture side that is also
// within the viewport's limits.
int MaxFramebufferSide(QOpenGLFunctions& gl) {
  GLint textureSize = 0, viewport[2] = {0, 0};
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
  gl.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  // The viewport query gives width then height, and one side limit is the smallest of the three.
  // For example 16384, 16384 and 32768 give 16384.
  return std::min({static_cast<int>(textureSize), static_cast<int>(viewport[0]), static_cast<int>(viewport[1])});
}

// Frees the renderer's GL objects while the context is still current, on
// every way out.
struct TReleaseGuard {
  TSphereRenderer& Renderer;
  // Declared after the renderer, the guard is destroyed first, so Release runs while the renderer
  // exists and the context is still current, whether Render returns or throws.
  ~TReleaseGuard() { Renderer.Release(); }
};

}  // namespace

QImage RenderOffscreen(const TSceneRig& rig, const QImage& picture, const QSize& size) {
  QOpenGLContext context;
  if (!context.create()) throw std::runtime_error("This display offers no OpenGL.");
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface))
    throw std::runtime_error("The OpenGL context cannot be used off screen.");

  QImage frame;
  {
    QOpenGLFunctions& gl = *context.functions();
    const int limit = MaxFramebufferSide(gl);
    // Checked before the framebuffer is made, so an oversized view gets a message naming the
    // limit.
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
    TReleaseGuard guard{renderer};
    renderer.Initialize(rig.Mesh1.Data);
    renderer.SetPicture(picture);
    // The projection's aspect is the target's width over its height, so 1920 x 1080 gives about
    // 1.78.
    renderer.Render(size, rig.ModelViewProjection(static_cast<float>(size.width()) / size.height()));
    // Waits until the drawing has finished before the framebuffer is read back.
    gl.glFinish();
    frame = framebuffer.toImage();
  }
  context.doneCurrent();
  if (frame.isNull()) throw std::runtime_error("The view cannot be read back from OpenGL.");
  // Converted so the caller always gets the opaque format the header promises.
  return frame.convertToFormat(QImage::Format_RGB32);
}
