#pragma once
// Renders the sphere through the camera rig without a window: the same
// renderer the viewport uses, drawing into a framebuffer object on an
// off-screen surface. Needs a QGuiApplication whose platform gives OpenGL,
// and the default surface format the viewport uses; main thread.

#include "uSphere.h"

#include <QImage>
#include <QSize>

// The view of picture at size pixels, opaque (Format_RGB32). The rig's mesh
// data must be built. Throws std::runtime_error when OpenGL cannot make it.
QImage RenderOffscreen(const TSceneRig& rig, const QImage& picture, const QSize& size);
