#include "uFrameConvert.h"

#include <atomic>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

namespace {

const libyuv::YuvConstants* MatrixOf(const TVideoFrame& frame) {
  switch (frame.Matrix) {
    case TFrameMatrix::BT709:
      return frame.FullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case TFrameMatrix::BT2020:
      return frame.FullRange ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    case TFrameMatrix::BT601:
      break;
  }
  return frame.FullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

}  // namespace

bool ConvertFrame(const TVideoFrame& frame, uint8_t* data, int pitch) {
  const int w = frame.Width;
  const int h = frame.Height;
  if (w <= 0 || h <= 0 || frame.Plane[0] == nullptr || data == nullptr) return false;
  // libyuv's "ARGB" is B, G, R, A in memory: the bitmap's own layout.
  int rc = 0;
  switch (frame.Format) {
    case TFrameFormat::I420:
      rc = libyuv::I420ToARGBMatrix(frame.Plane[0], frame.Stride[0], frame.Plane[1], frame.Stride[1],
                                    frame.Plane[2], frame.Stride[2], data, pitch, MatrixOf(frame), w, h);
      break;
    case TFrameFormat::NV12:
      rc = libyuv::NV12ToARGBMatrix(frame.Plane[0], frame.Stride[0], frame.Plane[1], frame.Stride[1], data, pitch,
                                    MatrixOf(frame), w, h);
      break;
    case TFrameFormat::BGRA:
      libyuv::ARGBCopy(frame.Plane[0], frame.Stride[0], data, pitch, w, h);
      break;
    case TFrameFormat::BGRx:
      // The fourth byte is padding there; here it is alpha, so make it
      // opaque, each row right after copying it, while it is in cache.
      for (int y = 0; y < h; ++y) {
        uint8_t* row = data + static_cast<ptrdiff_t>(y) * pitch;
        libyuv::ARGBCopy(frame.Plane[0] + static_cast<ptrdiff_t>(y) * frame.Stride[0], 0, row, 0, w, 1);
        for (int x = 0; x < w; ++x) row[4 * x + 3] = 255;
      }
      break;
  }
  return rc == 0;
}

bool ConvertFrameToBitmap(const TVideoFrame& frame, TBitmap& bitmap) {
  const int w = frame.Width;
  const int h = frame.Height;
  if (w <= 0 || h <= 0 || frame.Plane[0] == nullptr) return false;
  if (bitmap.Width() != w || bitmap.Height() != h) bitmap.SetSize(w, h);

  TBitmapData data;
  if (!bitmap.Map(TMapAccess::Write, data)) return false;
  const bool converted = ConvertFrame(frame, data.Data, data.Pitch);
  bitmap.Unmap(data);
  return converted;
}

QImage TPicturePool::Take(int width, int height, uint8_t*& bits) {
  std::lock_guard lock(FMutex);
  // isDetached: the pool's is the only reference. Then no other thread can
  // take another one, so the answer cannot turn stale before we write.
  for (QImage& picture : FPictures) {
    if (!picture.isDetached()) continue;
    // The last reader's accesses to the pixels come before its release of
    // them; isDetached's load does not order them before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (picture.width() != width || picture.height() != height) picture = QImage(width, height, QImage::Format_ARGB32);
    bits = picture.bits();
    return bits ? picture : QImage();
  }
  QImage fresh(width, height, QImage::Format_ARGB32);
  bits = fresh.bits();
  if (!bits) return {};
  if (FPictures.size() < FKeep) {
    FPictures.push_back(fresh);
  } else if (!FPictures.empty()) {
    // Every kept picture is still read: let the oldest go to its reader.
    FPictures[FNextReplaced] = fresh;
    FNextReplaced = (FNextReplaced + 1) % FPictures.size();
  }
  return fresh;
}

size_t TPicturePool::Size() const {
  std::lock_guard lock(FMutex);
  return FPictures.size();
}

QImage TPicturePool::Convert(const TVideoFrame& frame) {
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Plane[0] == nullptr) return {};
  uint8_t* bits = nullptr;
  QImage picture = Take(frame.Width, frame.Height, bits);
  if (picture.isNull() || !ConvertFrame(frame, bits, static_cast<int>(picture.bytesPerLine()))) return {};
  return picture;
}
