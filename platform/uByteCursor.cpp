/*
 * Implements the window of TByteCursor over memory or a byte source. A memory cursor points its
 * window straight into the caller's bytes, while a buffered one keeps the unconsumed bytes at the
 * buffer's start and reads the source after them. Advance moves the position, window and available
 * count together. Seek within the window only advances; elsewhere it empties the buffer so that
 * the next Fetch reads from the new position. A short read lowers Size, so later reads end there.
 */
#include "uByteCursor.h"

#include <algorithm>
#include <cstring>
#include <utility>

TByteCursor::TByteCursor(const uint8_t* data, size_t size)
    : FMemory(data), FSize(size), FWindow(data), FAvailable(size) {}

TByteCursor::TByteCursor(std::shared_ptr<const TByteSource> source, size_t capacity, QString errorName)
    : FSource(std::move(source)),
      FErrorName(std::move(errorName)),
      FBuffer(std::max(capacity, kMinCapacity)),
      FSize(FSource->Size()),
      FWindow(FBuffer.data()) {}

TByteCursor TByteCursor::OpenFile(const QString& fileName, size_t capacity) {
  return TByteCursor(std::make_shared<const TFileSource>(fileName), capacity, fileName);
}

size_t TByteCursor::Fetch(size_t count) {
  // A memory cursor never refills: its window already holds everything left.
  if (FAvailable < count && FSource) Refill();
  return FAvailable;
}

void TByteCursor::Refill() {
  // Keep what is left of the window at the buffer's start, then fill the rest.
  std::memmove(FBuffer.data(), FWindow, FAvailable);
  FWindow = FBuffer.data();
  const size_t room = FBuffer.size() - FAvailable;
  // Example: Size 1000, position 100, 50 available gives 850 unread after the window.
  const uint64_t unread = FSize - FPosition - FAvailable;
  const size_t want = size_t(std::min<uint64_t>(room, unread));
  const size_t got = FSource->ReadAt(FPosition + FAvailable, FBuffer.data() + FAvailable, want);
  // A failed read throws only when an error name was given; otherwise it is treated as the end.
  if (got < want && FSource->Failed() && !FErrorName.isNull()) throw EImageFileError(FErrorName);
  FAvailable += got;
  if (got < want) FSize = FPosition + FAvailable;  // shrank: the end is here now
}

bool TByteCursor::Read(void* dest, size_t count) {
  // Checking Left first means a request past the known end copies nothing.
  if (Left() < count) return false;
  auto* out = static_cast<uint8_t*>(dest);
  while (count > 0) {
    if (FAvailable == 0 && Fetch(1) == 0) return false;  // the file shrank
    const size_t n = std::min(count, FAvailable);
    std::memcpy(out, FWindow, n);
    out += n;
    count -= n;
    Advance(n);
  }
  return true;
}

bool TByteCursor::Skip(uint64_t count) {
  if (Left() < count) return false;
  return Seek(FPosition + count);
}

bool TByteCursor::Seek(uint64_t position) {
  if (position > FSize) return false;
  if (position >= FPosition && position - FPosition <= FAvailable) {
    Advance(size_t(position - FPosition));
    return true;
  }
  if (!FSource) {
    FWindow = FMemory + position;
    FAvailable = size_t(FSize - position);
  } else {
    // The window is emptied rather than filled, so the next Fetch reads from the new position.
    FWindow = FBuffer.data();
    FAvailable = 0;
  }
  FPosition = position;
  return true;
}
