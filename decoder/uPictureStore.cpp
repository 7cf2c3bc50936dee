#include "uPictureStore.h"

#include "uReaderSeams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14; older headers lack the name
#endif

TPictureStore* installed = nullptr;

struct TMapping {
  TPictureStore* Store;
  void* Data;
  size_t Bytes;
  const uint8_t** Laid;
};

void Unmap(void* info) {
  auto* mapping = static_cast<TMapping*>(info);
  munmap(mapping->Data, mapping->Bytes);
  *mapping->Laid = nullptr;
  delete mapping;
}

// Writable shared pixels of the memfd, all pages present at once (a page
// fault for every 4 KiB would cost more than decoding into them), in huge
// pages where the system gives them to shared memory (shmem_enabled).
void* MapPixels(int fd, size_t bytes) {
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  madvise(data, bytes, MADV_HUGEPAGE);
  madvise(data, bytes, kPopulateWrite);
  return data;
}

}  // namespace

TPictureStore::~TPictureStore() {
  if (installed == this) Install(nullptr);
  if (FFd >= 0) close(FFd);
}

bool TPictureStore::Create(uint64_t capacity) {
  FFd = memfd_create("orbel-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (FFd < 0) return false;
  // An inherited file-size limit would refuse the size; the hard limit allows it.
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (ftruncate(FFd, off_t(capacity)) != 0) return false;
  FCapacity = capacity;
  return true;
}

void TPictureStore::Install(TPictureStore* store) {
  installed = store;
  SetPictureAllocator(store ? [](int width, int height, QImage::Format format) {
    return installed->Allocate(width, height, format);
  } : TPictureAllocator(nullptr));
}

QImage TPictureStore::Allocate(int width, int height, QImage::Format format) {
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (Limit && bytes > Limit) throw ETooLarge{bytes, Limit};
  if (OnSize) OnSize(width, height);
  if (FUsed || bytes == 0 || bytes > FCapacity) return {};
  void* data = MapPixels(FFd, bytes);
  if (!data) throw std::bad_alloc();
  FUsed = true;
  FLaid = static_cast<const uint8_t*>(data);
  auto* mapping = new TMapping{this, data, bytes, &FLaid};
  QImage image(static_cast<uchar*>(data), width, height, qsizetype(width) * 4, format, Unmap, mapping);
  if (image.isNull()) {
    Unmap(mapping);
    throw std::bad_alloc();
  }
  return image;
}

bool TPictureStore::Finish(QImage picture, uint32_t& pitch) {
  const size_t rowBytes = size_t(picture.width()) * 4;
  const size_t bytes = rowBytes * size_t(picture.height());
  pitch = uint32_t(rowBytes);
  if (picture.format() != QImage::Format_ARGB32 || bytes > FCapacity) return false;
  if (FLaid && picture.constBits() == FLaid && size_t(picture.bytesPerLine()) == rowBytes) {
    picture = QImage();  // the last holder: unmapped, so the memfd can be sealed against writing
  } else {
    // A reader that made its own picture: one copy, here in the helper.
    void* data = MapPixels(FFd, bytes);
    if (!data) return false;
    for (int y = 0; y < picture.height(); ++y)
      std::memcpy(static_cast<uint8_t*>(data) + size_t(y) * rowBytes, picture.constScanLine(y), rowBytes);
    munmap(data, bytes);
  }
  if (FLaid) return false;  // someone still holds the laid pixels
  return ftruncate(FFd, off_t(bytes)) == 0 &&
         fcntl(FFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}
