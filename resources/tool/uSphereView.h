#pragma once
// An offline look at a panorama as the viewer shows it: the camera orbits the
// sphere's centre at distance 5, vertical field of view 45 degrees, and only
// the inside of the sphere is drawn. Lets us judge the start-up picture at the
// reset view without a GL context.

#include <QImage>

struct TSphereView {
  double Size = 8;   // sphere diameter S (8 after a reset: camera outside)
  double Yaw = 0;    // degrees, positive turns the view right
  double Pitch = 0;  // degrees, positive turns the view up
};

// Renders `panorama` (equirectangular) into a picture of outWidth x outHeight.
QImage RenderSphereView(const QImage& panorama, const TSphereView& view, int outWidth, int outHeight);
