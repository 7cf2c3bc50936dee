#pragma once
// The bytes of a picture file seen in order through a bounded window:
// straight from memory, or from a byte source through a buffer of fixed
// size. Readers ask for the bytes they need next, work on them in place and
// move on, so a file is never held whole while its picture is built. One
// thread.

#include "uByteSource.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TByteCursor {
 public:
  // The least capacity of a buffered cursor: the longest packet of any
  // reader (a TGA packet of 128 pixels of 4 bytes).
  static constexpr size_t kMinCapacity = 1 + 128 * 4;
  static constexpr size_t kFileCapacity = size_t{1} << 20;

  // All of data is the window; nothing is copied.
  TByteCursor(const uint8_t* data, size_t size);
  // The source read in pieces of capacity bytes. A read that fails throws
  // error (when given; otherwise the bytes end there).
  TByteCursor(std::shared_ptr<const TByteSource> source, size_t capacity, QString errorName = {});

  // Opens a file; throws EImageFileError when it cannot be opened or a read fails.
  static TByteCursor OpenFile(const QString& fileName, size_t capacity = kFileCapacity);

  uint64_t Size() const { return FSize; }
  uint64_t Position() const { return FPosition; }
  uint64_t Left() const { return FSize - FPosition; }

  // The bytes from the position on that the window holds.
  const uint8_t* Data() const { return FWindow; }
  size_t Available() const { return FAvailable; }

  // Makes at least count bytes available (count at most the capacity of a
  // buffered cursor), fewer only at the end; returns Available().
  size_t Fetch(size_t count);
  // Moves the position on by count <= Available() bytes.
  void Advance(size_t count) {
    FWindow += count;
    FAvailable -= count;
    FPosition += count;
  }

  // Copies the next count bytes; false when the file ends first.
  bool Read(void* dest, size_t count);
  // False when the position would pass the end.
  bool Skip(uint64_t count);
  bool Seek(uint64_t position);

 private:
  void Refill();

  std::shared_ptr<const TByteSource> FSource;  // null for memory
  QString FErrorName;
  std::vector<uint8_t> FBuffer;
  const uint8_t* FMemory = nullptr;
  uint64_t FSize = 0;
  uint64_t FPosition = 0;
  const uint8_t* FWindow = nullptr;
  size_t FAvailable = 0;
};
