/*
 * Gives sequential and seekable reads over either a memory block or a random-access reader feeding
 * a buffer. FPosition is the stream offset of the window's first byte and FAvailable the bytes
 * ready there. In memory mode the window covers the rest of the block, so Fetch never refills. In
 * reader mode Fetch tops the buffer up through Refill, which slides the unread bytes to the front
 * and asks FReadAt for the rest. A short read from the reader lowers FSize, so later Read and Seek
 * calls see the new end.
 */
#include "uFMXReadCache.h"

#include "uFMXProc.h"
#include "uFileName.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <utility>

// Memory mode: FReadAt stays empty and the window already spans the whole block.
TReadCache::TReadCache(const uint8_t* data, size_t size)
    : FMemory(data), FSize(size), FWindow(data), FAvailable(size) {}

// Reader mode: a capacity below kMinCapacity is raised to it, and the window starts at the
// buffer's front.
TReadCache::TReadCache(TReadAt read, uint64_t size, size_t capacity)
    : FReadAt(std::move(read)), FBuffer(std::max(capacity, kMinCapacity)), FSize(size), FWindow(FBuffer.data()) {}

TReadCache TReadCache::OpenFile(const QString& fileName, size_t capacity) {
  // Unbuffered: the cache is the only buffer, and reads go straight into it.
  auto file = std::make_shared<QFile>();
  // Failing to open throws rather than returning an empty cache.
  if (!OpenFileForReading(*file, fileName, QIODevice::Unbuffered)) throw EImageFileError(fileName);
  const qint64 size = file->size();
  if (size < 0) throw EImageFileError(fileName);
  QFile* raw = file.get();
  TReadCache cache(
      [raw, fileName](uint64_t offset, uint8_t* dest, size_t count) {
        // The seek is skipped when the file already stands at the offset, which is the case for
        // back-to-back refills.
        if (raw->pos() != qint64(offset) && !raw->seek(qint64(offset))) throw EImageFileError(fileName);
        size_t done = 0;
        while (done < count) {
          // QFile may return fewer bytes than asked, so the loop keeps reading until count is met
          // or the data ends.
          const qint64 got = raw->read(reinterpret_cast<char*>(dest) + done, qint64(count - done));
          if (got < 0) throw EImageFileError(fileName);
          if (got == 0) break;  // the file shrank meanwhile: what is there is all
          done += size_t(got);
        }
        return done;
      },
      uint64_t(size), capacity);
  // The lambda holds only a raw pointer, so FOwner must keep the QFile alive for as long as the
  // cache exists.
  cache.FOwner = std::move(file);
  return cache;
}

size_t TReadCache::Fetch(size_t count) {
  // Returns what is ready, which can be fewer than count near the end; memory mode never refills.
  if (FAvailable < count && FReadAt) Refill();
  return FAvailable;
}

void TReadCache::Refill() {
  // Keep what is left of the window at the buffer's start, then fill the rest.
  std::memmove(FBuffer.data(), FWindow, FAvailable);
  FWindow = FBuffer.data();
  const size_t room = FBuffer.size() - FAvailable;
  // Bytes of the stream after the window. Example: FSize 1000, FPosition 600, FAvailable 100 and a
  // 4096-byte buffer give room 3996 and unread 300, so 300 bytes are read at offset 700.
  const uint64_t unread = FSize - FPosition - FAvailable;
  const size_t want = size_t(std::min<uint64_t>(room, unread));
  const size_t got = FReadAt(FPosition + FAvailable, FBuffer.data() + FAvailable, want);
  FAvailable += got;
  if (got < want) FSize = FPosition + FAvailable;  // shrank: the end is here now
}

bool TReadCache::Read(void* dest, size_t count) {
  // Requests past the known end fail before anything is consumed.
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

bool TReadCache::Skip(uint64_t count) {
  if (Left() < count) return false;
  return Seek(FPosition + count);
}

bool TReadCache::Seek(uint64_t position) {
  if (position > FSize) return false;
  // A target inside the window, or at its very end, only advances; in memory mode this covers
  // every forward seek.
  if (position >= FPosition && position - FPosition <= FAvailable) {
    Advance(size_t(position - FPosition));
    return true;
  }
  if (!FReadAt) {
    FWindow = FMemory + position;
    FAvailable = size_t(FSize - position);
  } else {
    // Reader mode drops the window, and the next Fetch reads from the new position.
    FWindow = FBuffer.data();
    FAvailable = 0;
  }
  FPosition = position;
  return true;
}
