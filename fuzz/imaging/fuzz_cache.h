#pragma once
// The readers work the same through a file's small buffer as from memory: a
// cache over the input with a buffer just above the least size, so that
// packets and lines straddle its refills.
#include "uBitmap.h"
#include "uByteCursor.h"

#include <cstring>
#include <memory>

inline TByteCursor SmallBufferCache(const uint8_t* data, size_t size) {
  return TByteCursor(std::make_shared<const TMemorySource>(data, size), TByteCursor::kMinCapacity + size % 97);
}

inline bool SameBitmaps(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Image().constScanLine(y), b.Image().constScanLine(y), size_t(a.Width()) * 4) != 0) return false;
  return true;
}
