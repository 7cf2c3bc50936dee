/*
 * Shared helpers for the picture readers and writers. They cover a size check done before
 * allocating, and TPages, the anonymous mappings that large pictures from NewPicture take over.
 * They also cover atomic whole-file saving, name lookups in the format table, and TByteSink's
 * little- and big-endian writers, which can also patch values reserved earlier.
 */
#include "uFMXProc.h"

#include "uFileFormats.h"
#include "uReadFailure.h"
#include "uReaderSeams.h"
#include "uSaveFile.h"

#include "uFileName.h"


#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14; older headers lack the name
#endif

}  // namespace

// Non-positive sizes are reported as header damage. The too-large report gets 4 bytes per pixel,
// saturated at UINT64_MAX where w*h*4 would overflow.
bool PictureSizeAllowed(int64_t width, int64_t height, int64_t maxPixels) {
  if (width <= 0 || height <= 0) return NoteDamaged(kPlaceHeader);
  const auto tooLarge = [&] {
    const uint64_t w = uint64_t(width), h = uint64_t(height);
    const uint64_t bytes = h > UINT64_MAX / 4 / w ? UINT64_MAX : w * h * 4;
    return NoteTooLarge(bytes, uint64_t(maxPixels) * 4);
  };
  // Width 40000, height 20000 and maxPixels 2^29 pass these tests, but 800000000 > 536870912 makes
  // the product too large.
  if (width > kMaxPictureWidth || width > maxPixels || height > maxPixels) return tooLarge();
  return width * height <= maxPixels || tooLarge();  // both at most 2^29: no overflow
}

// A zero request maps one byte, since mmap rejects a zero length.
TPages::TPages(size_t bytes) : FBytes(bytes == 0 ? 1 : bytes) {
  void* data = mmap(nullptr, FBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  FData = static_cast<uint8_t*>(data);
  // In 2 MiB pages where the system has them: the first write to 128 MiB of
  // 4 KiB pages costs ten times as long as the decoding that fills them.
  // Then all mapped at once; a kernel without MADV_POPULATE_WRITE maps them
  // as they are touched.
  madvise(FData, FBytes, MADV_HUGEPAGE);
  madvise(FData, FBytes, kPopulateWrite);
}

TPages::~TPages() { Unmap(FData, FBytes); }

TPages::TPages(TPages&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FBytes(std::exchange(other.FBytes, 0)) {}

// The moved-from object keeps null and 0, which Unmap skips.
TPages& TPages::operator=(TPages&& other) noexcept {
  if (this != &other) {
    Unmap(FData, FBytes);
    FData = std::exchange(other.FData, nullptr);
    FBytes = std::exchange(other.FBytes, 0);
  }
  return *this;
}

// After Release the destructor unmaps nothing; the caller owns the data and its size.
uint8_t* TPages::Release(size_t& bytes) {
  bytes = std::exchange(FBytes, 0);
  return std::exchange(FData, nullptr);
}

void TPages::Unmap(void* data, size_t bytes) {
  if (data) munmap(data, bytes);
}

namespace {

// A heap record passed to QImage as its cleanup info, so FreePictureMemory knows what to unmap.
struct TPictureMemory {
  uint8_t* Data;
  size_t Bytes;
};

void FreePictureMemory(void* info) {
  auto* memory = static_cast<TPictureMemory*>(info);
  TPages::Unmap(memory->Data, memory->Bytes);
  delete memory;
}

}  // namespace

const TFileFormat* FindFileFormat(const QString& fileName) {
  const QByteArray name = fileName.toUtf8();
  return FindFileFormat(std::string_view(name.constData(), size_t(name.size())));
}

TFormatKind GetImageKind(const QString& fileName) {
  const TFileFormat* format = FindFileFormat(fileName);
  return format ? format->Kind : TFormatKind::None;
}

// When AllocatePicture gives a null image, pictures under 1 MiB use Qt's own buffer and larger
// ones use mapped pages. For example, 500x500 needs 1000000 bytes and uses Qt's buffer, while
// 512x512 is exactly 1 MiB and is mapped.
QImage NewPicture(int width, int height) {
  if (QImage image = AllocatePicture(width, height, QImage::Format_ARGB32); !image.isNull()) return image;
  const size_t pitch = size_t(width) * 4;
  if (pitch * size_t(height) < (size_t{1} << 20)) {  // small: the ordinary way
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) throw std::bad_alloc();
    return image;
  }
  TPages pages(pitch * size_t(height));
  auto* memory = new TPictureMemory{nullptr, 0};
  // Release leaves pages empty, so its destructor does not unmap what the image now owns.
  memory->Data = pages.Release(memory->Bytes);
  // The image owns the pages from here and unmaps them with its last copy.
  QImage image(memory->Data, width, height, qsizetype(pitch), QImage::Format_ARGB32, FreePictureMemory, memory);
  if (image.isNull()) {
    FreePictureMemory(memory);
    throw std::bad_alloc();
  }
  return image;
}

bool WriteWholeFile(const QString& fileName, const std::vector<uint8_t>& bytes) {
  QString error;
  return SaveFileAtomically(
      fileName,
      [&bytes](QIODevice& device) {
        const auto size = static_cast<qint64>(bytes.size());
        // Succeeds only when the device reports the full length written.
        return device.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
      },
      error);
}

QString ExtractFileExt(const QString& fileName) {
  const QByteArray name = fileName.toUtf8();
  return QString::fromUtf8(ExtractFileExt(std::string_view(name.constData(), size_t(name.size()))));
}

void TByteSink::PutLE16(uint32_t v) {
  Put8(static_cast<uint8_t>(v));
  Put8(static_cast<uint8_t>(v >> 8));
}

// Low half first, and each half low byte first.
void TByteSink::PutLE32(uint32_t v) {
  PutLE16(v & 0xFFFF);
  PutLE16(v >> 16);
}

void TByteSink::PutBE16(uint32_t v) {
  Put8(static_cast<uint8_t>(v >> 8));
  Put8(static_cast<uint8_t>(v));
}

// High half first, and each half high byte first.
void TByteSink::PutBE32(uint32_t v) {
  PutBE16(v >> 16);
  PutBE16(v & 0xFFFF);
}

void TByteSink::Put(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  Bytes.insert(Bytes.end(), p, p + size);
}

// Overwrites bytes already written, such as a placeholder reserved with PutZeros; pos+1 must be
// below Position().
void TByteSink::SetBE16At(size_t pos, uint32_t v) {
  Bytes[pos] = static_cast<uint8_t>(v >> 8);
  Bytes[pos + 1] = static_cast<uint8_t>(v);
}

void TByteSink::SetBE32At(size_t pos, uint32_t v) {
  SetBE16At(pos, v >> 16);
  SetBE16At(pos + 2, v & 0xFFFF);
}

void TByteSink::SetLE16At(size_t pos, uint32_t v) {
  Bytes[pos] = static_cast<uint8_t>(v);
  Bytes[pos + 1] = static_cast<uint8_t>(v >> 8);
}
