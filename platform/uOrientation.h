#pragma once
// The eight orientations a picture may be stored in, numbered as TIFF's
// Orientation tag and EXIF's (the same tag): 1 as shown; 2 mirrored, 3
// upside down, 4 flipped; 5 to 8 with rows and columns swapped, as a camera
// held on its side writes them. Viewers show the picture turned upright.
// Any thread.

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

// 1 for anything outside 1..8: a damaged tag is shown as stored.
int ValidOrientation(int orientation);

// 5 to 8 swap the picture's width and height.
bool SwapsSides(int orientation);
QSize TurnedSize(QSize stored, int orientation);

// The orientation of a Qt reader's transformation (mirror and flip, then a
// quarter turn clockwise).
int OrientationOf(QImageIOHandler::Transformations transformation);

// Turns a picture of 32 bits a pixel stored in orientation 1 to 4 upright,
// in its own memory.
void TurnInPlace(QImage& picture, int orientation);

// Lays the picture stored in orientation upright into turned, of the turned
// size and the same 32-bit format.
void TurnInto(const QImage& stored, QImage& turned, int orientation);
