#pragma once
// The decoding helper's side of the picture hand-over: one memfd, made and
// sized before the confinement (which forbids growing files), into which
// the reader lays the picture's rows; afterwards shrunk to them, sealed
// against any change, and sent to the viewer. One picture per process.

#include <QImage>

#include <cstdint>
#include <functional>

// Raised by the allocator for a picture larger than the request allows.
struct ETooLarge {
  uint64_t Bytes, Limit;
};

class TPictureStore {
 public:
  TPictureStore() = default;
  ~TPictureStore();
  TPictureStore(const TPictureStore&) = delete;
  TPictureStore& operator=(const TPictureStore&) = delete;

  // A memfd that can hold capacity bytes (no memory is used until written).
  bool Create(uint64_t capacity);
  int Fd() const { return FFd; }

  // Pictures larger than this are refused (ETooLarge) before their pixels.
  uint64_t Limit = 0;
  // Told each picture's size when its pixels are asked for.
  std::function<void(int width, int height)> OnSize;

  // The picture allocator (uBitmap.h) for this store: the first picture's
  // pixels are laid in the memfd, any later one the reader makes itself.
  static void Install(TPictureStore* store);

  // The picture's rows in the memfd (copied there when the reader made its
  // own image); the file is then shrunk to them and sealed. The picture must
  // be the last holder of the memfd's pixels. False when memory runs out.
  bool Finish(QImage picture, uint32_t& pitch);

 private:
  QImage Allocate(int width, int height, QImage::Format format);

  int FFd = -1;
  uint64_t FCapacity = 0;
  const uint8_t* FLaid = nullptr;  // the pixels handed out, while mapped
  bool FUsed = false;
};
