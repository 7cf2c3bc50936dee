/*
 * Implements the two byte sources. Memory reads clamp to the stored size. File reads call pread at
 * explicit offsets, so threads share no file position. They retry on EINTR, set the atomic failure
 * flag on other errors, and stop at the end or when the file shrinks. Open turns the constructor's
 * throw into null.
 */
#include "uByteSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

EImageFileError::EImageFileError(const QString& fileName)
    : std::runtime_error(QStringLiteral("Cannot read the file \"%1\".").arg(fileName).toStdString()) {}

size_t TMemorySource::ReadAt(uint64_t offset, uint8_t* dst, size_t count) const {
  // At or past the end nothing is copied and 0 is returned.
  if (offset >= FSize) return 0;
  const size_t n = size_t(std::min<uint64_t>(count, FSize - offset));
  if (n != 0) std::memcpy(dst, FData + offset, n);
  return n;
}

TFileSource::TFileSource(const QString& fileName) : FFile(fileName) {
  if (!FFile.IsOpen()) throw EImageFileError(fileName);
  FSize = FFile.Size();
}

std::unique_ptr<TFileSource> TFileSource::Open(const QString& fileName) {
  try {
    return std::make_unique<TFileSource>(fileName);
  } catch (const EImageFileError&) {
    return nullptr;
  }
}

size_t TFileSource::ReadAt(uint64_t offset, uint8_t* dst, size_t count) const {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(FFile.Fd(), dst + done, count - done, off_t(offset + done));
    // An interrupted call is retried at the same offset.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FFailed = true;
    if (got <= 0) break;  // the end, or a file that shrank meanwhile
    done += size_t(got);
  }
  return done;
}
