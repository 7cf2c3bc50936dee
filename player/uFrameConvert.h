#pragma once
// Copies a decoded frame into a bitmap in the shared B, G, R, A layout.

#include "uBitmap.h"
#include "uMediaSession.h"

// Resizes the bitmap to the frame when needed and writes every pixel through
// Map/Unmap (which tells the bitmap's listeners). False when the frame is
// empty or the bitmap cannot be mapped; throws std::bad_alloc like SetSize.
bool ConvertFrameToBitmap(const TVideoFrame& frame, TBitmap& bitmap);
