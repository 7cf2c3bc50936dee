#pragma once
// Where every reader's bytes come from: a regular file opened by the bytes
// of its name (through OpenForReading, where the decoder helper hands out its
// one descriptor) or bytes in memory. Positional reads, safe from any number
// of threads at once. TByteCursor (uByteCursor.h) reads through it in order.

#include "uFileName.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

// Raised when a picture file cannot be opened or read.
class EImageFileError : public std::runtime_error {
 public:
  explicit EImageFileError(const QString& fileName);
};

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  uint64_t Size() const { return FSize; }
  // Copies up to count bytes from offset into dst; returns how many there
  // were: fewer at the end, or when a read failed (Failed() tells).
  virtual size_t ReadAt(uint64_t offset, uint8_t* dst, size_t count) const = 0;
  // All count bytes from offset, or false.
  bool ReadExactly(uint64_t offset, void* dst, size_t count) const {
    return ReadAt(offset, static_cast<uint8_t*>(dst), count) == count;
  }
  // Whether a read failed for another reason than the end of the bytes.
  bool Failed() const { return FFailed.load(); }

 protected:
  uint64_t FSize = 0;
  mutable std::atomic<bool> FFailed{false};
};

// Bytes the caller keeps alive meanwhile; nothing is copied.
class TMemorySource final : public TByteSource {
 public:
  TMemorySource(const uint8_t* data, size_t size) : FData(data) { FSize = size; }
  size_t ReadAt(uint64_t offset, uint8_t* dst, size_t count) const override;
  const uint8_t* Data() const { return FData; }

 private:
  const uint8_t* FData;
};

// A regular file read with pread, so that threads share its one descriptor.
class TFileSource final : public TByteSource {
 public:
  // Throws EImageFileError when the file cannot be opened or is no regular file.
  explicit TFileSource(const QString& fileName);
  // The same, or null.
  static std::unique_ptr<TFileSource> Open(const QString& fileName);
  size_t ReadAt(uint64_t offset, uint8_t* dst, size_t count) const override;
  // For a library that insists on a descriptor of its own.
  int Fd() const { return FFile.Fd(); }

 private:
  TReadOnlyFile FFile;
};
