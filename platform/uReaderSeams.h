#pragma once
// Two seams through which the decoding helper, which may open nothing and
// hands its pixels to the viewer in shared memory, changes how the readers
// get their bytes and where their pictures' pixels lie. Set before any
// reader runs; by default nothing changes.

#include <QImage>

#include <string>

// Where the readers' files come from. By default the name's bytes are
// opened; the helper hands every reader a copy of the one descriptor it was
// given instead. The opener returns a new descriptor (the caller closes it)
// or -1 with errno set.
using TFileOpener = int (*)(const std::string& nameBytes);
void SetFileOpener(TFileOpener opener);
int OpenForReading(const std::string& nameBytes);

// Where decoded pictures get their pixels. The allocator returns an image of
// exactly that size and format, a null image to leave it to the caller, or
// throws (std::bad_alloc, or its own error for a picture it refuses).
using TPictureAllocator = QImage (*)(int width, int height, QImage::Format format);
void SetPictureAllocator(TPictureAllocator allocator);
// Null without an allocator: the caller makes its own image.
QImage AllocatePicture(int width, int height, QImage::Format format);
