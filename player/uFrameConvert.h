#pragma once
// Copies a decoded frame into pixels in the shared B, G, R, A layout.

#include "uBitmap.h"
#include "uMediaSession.h"

#include <QImage>

#include <cstddef>
#include <mutex>
#include <vector>

// Writes the frame's width x height pixels at data, rows pitch bytes apart.
// False when the frame is empty.
bool ConvertFrame(const TVideoFrame& frame, uint8_t* data, int pitch);

// Resizes the bitmap to the frame when needed and writes every pixel through
// Map/Unmap (which tells the bitmap's listeners). False when the frame is
// empty or the bitmap cannot be mapped; throws std::bad_alloc like SetSize.
bool ConvertFrameToBitmap(const TVideoFrame& frame, TBitmap& bitmap);

// Pictures that frames are converted into off the GUI thread, reused once
// nobody else holds them: an 8K movie would otherwise fault in 120 MB of
// fresh memory for every frame. Any thread; one pool per renderer.
class TPicturePool {
 public:
  // keep: how many pictures the pool holds on to.
  explicit TPicturePool(size_t keep) : FKeep(keep) {}

  // A picture of that size, Format_ARGB32, that no one but the pool holds,
  // and its pixels to write into (bits, without detaching the copy the
  // caller gets). When every kept picture is still held elsewhere a new one
  // replaces the oldest: the pool never waits for a reader. Null when the
  // memory cannot be had.
  QImage Take(int width, int height, uint8_t*& bits);
  size_t Size() const;

  // Converts frame into a picture of the pool; null when the frame is empty
  // or the memory cannot be had.
  QImage Convert(const TVideoFrame& frame);

 private:
  const size_t FKeep;
  mutable std::mutex FMutex;
  std::vector<QImage> FPictures;
  size_t FNextReplaced = 0;
};
