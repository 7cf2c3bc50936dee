/*
 * Two replaceable hooks live here: how file names are opened and how pictures are allocated.
 */
#include "uReaderSeams.h"

#include <fcntl.h>

#include <cerrno>

namespace {

int OpenByName(const std::string& nameBytes) {
  int fd;
  do {
    fd = ::open(nameBytes.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

TFileOpener fileOpener = OpenByName;
TPictureAllocator pictureAllocator = nullptr;

}  // namespace

// A null opener puts back the default open by name.
void SetFileOpener(TFileOpener opener) { fileOpener = opener ? opener : OpenByName; }

int OpenForReading(const std::string& nameBytes) { return fileOpener(nameBytes); }

void SetPictureAllocator(TPictureAllocator allocator) { pictureAllocator = allocator; }

QImage AllocatePicture(int width, int height, QImage::Format format) {
  // With no allocator set, the result is a null QImage.
  return pictureAllocator ? pictureAllocator(width, height, format) : QImage();
}
