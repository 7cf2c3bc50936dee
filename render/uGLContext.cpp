/*
 * Creates an OpenGL context, requires OpenGL ES or desktop 3.3, and makes it current on an
 * off-screen surface, filling reason at the first failing step.
 */
#include "uGLContext.h"

bool MakeOffscreenContextCurrent(QOpenGLContext& context, QOffscreenSurface& surface, const QString& prefix,
                                 QString& reason) {
  if (!context.create()) {
    reason = prefix + QStringLiteral(": this display offers no OpenGL.");
    return false;
  }
  // Any OpenGL ES context passes this check.
  if (!context.isOpenGLES() && context.format().version() < qMakePair(3, 3)) {
    reason = prefix + QStringLiteral(": it needs OpenGL 3.3, this display offers %1.%2.")
                          .arg(context.format().majorVersion())
                          .arg(context.format().minorVersion());
    return false;
  }
  // The surface takes the context's format before it is created, so the two match at makeCurrent.
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) {
    reason = prefix + QStringLiteral(": the OpenGL context cannot be used off screen.");
    return false;
  }
  return true;
}
