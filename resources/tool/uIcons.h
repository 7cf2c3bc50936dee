#pragma once
// The 60 x 60 button pictures: white glyphs on transparent with a faint dark
// halo (legible over bright panoramas), and the volume bar's opaque pair.

#include <QImage>
#include <QString>

#include <vector>

constexpr int kIconSize = 60;

struct TNamedPicture {
  QString Name;  // resource name, e.g. "IMG_MFSTART"
  QImage Picture;
};

// Every 60 x 60 picture: the movie controls, the volume pair and the picture buttons.
std::vector<TNamedPicture> DrawButtonIcons();
