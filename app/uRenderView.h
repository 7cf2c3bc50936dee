#pragma once
// orbel --render: opens a file as the viewer does, sets the view and writes
// what the viewport would show, without a window.

#include "uCommandLine.h"
#include "uPanoMetadata.h"
#include "uSphere.h"

// The view --render draws: the reset view turned to where the file's
// metadata starts it, then by the options' yaw and pitch; --size replaces
// the size (and a tagged field of view with it).
void SetRenderView(TSceneRig& rig, const TRenderOptions& options, const TPanoMetadata& metadata);

// Whether the output name is one --render writes (.jpg, .jpeg, .png, .bmp).
bool IsRenderOutput(const QString& fileName);

// Runs the render inside a QGuiApplication that has the viewer's surface
// format; errors go to stderr. Returns the exit status: 0 on success.
int RunRender(const TRenderOptions& options);
