#pragma once
// The start-up panorama: a calm evening sky over a dark plain, a faint grid of
// latitude and longitude lines, and the welcome text repeated around the
// horizon. Equirectangular, 2 : 1; u grows to the right as seen from inside.

#include <QImage>

constexpr int kPanoramaWidth = 4096;
constexpr int kPanoramaHeight = 2048;

// Sky, ground, stars and grid, without the text (also the app icon's globe).
QImage DrawPanoramaBackdrop();

// The finished start-up picture.
QImage DrawStartupPanorama();
