#pragma once
// The built-in pictures. Each is a Qt resource at ":/" + its name
// (":/IMG_STARTUP", ":/IMG_MFSTART", ...). Linking orbel_resources registers
// them when the program starts: no Q_INIT_RESOURCE and no call is needed.

#include <QStringList>

// The names of all built-in pictures in name order: the start-up panorama
// (4096 x 2048 JPEG), the 60 x 60 button PNGs and the 256 x 256 application
// icon, as registered: the tests check each one without a copy of the list
// in CMakeLists.txt.
QStringList ResourcePictureNames();
