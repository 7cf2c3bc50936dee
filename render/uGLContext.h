#pragma once
// The one check that an OpenGL 3.3 context can be made and used off screen,
// shared by the start-up check and off-screen renders.

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QString>

// Creates context, checks its version and makes it current on surface.
// false with reason (starting with prefix, e.g. "Orbel can't start") otherwise.
bool MakeOffscreenContextCurrent(QOpenGLContext& context, QOffscreenSurface& surface, const QString& prefix,
                                 QString& reason);
