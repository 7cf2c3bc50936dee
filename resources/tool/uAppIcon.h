#pragma once
// The application icon: the start-up sky wrapped on a globe, seen from a
// little above, with its grid and a warm horizon. 256 x 256, transparent.

#include <QImage>

constexpr int kAppIconSize = 256;

QImage DrawAppIcon(const QImage& backdrop);
