#include "uFrameConvert.h"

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

bool ConvertFrameToBitmap(const TVideoFrame& frame, TBitmap& bitmap) {
  const int w = frame.Width;
  const int h = frame.Height;
  if (w <= 0 || h <= 0 || frame.Plane[0] == nullptr) return false;
  if (bitmap.Width() != w || bitmap.Height() != h) bitmap.SetSize(w, h);

  TBitmapData data;
  if (!bitmap.Map(TMapAccess::Write, data)) return false;
  // libyuv's "ARGB" is B, G, R, A in memory: the bitmap's own layout.
  int rc = 0;
  switch (frame.Format) {
    case TFrameFormat::I420:
      rc = libyuv::I420ToARGBMatrix(frame.Plane[0], frame.Stride[0], frame.Plane[1], frame.Stride[1],
                                    frame.Plane[2], frame.Stride[2], data.Data, data.Pitch,
                                    MatrixOf(frame), w, h);
      break;
    case TFrameFormat::NV12:
      rc = libyuv::NV12ToARGBMatrix(frame.Plane[0], frame.Stride[0], frame.Plane[1], frame.Stride[1],
                                    data.Data, data.Pitch, MatrixOf(frame), w, h);
      break;
    case TFrameFormat::BGRA:
      libyuv::ARGBCopy(frame.Plane[0], frame.Stride[0], data.Data, data.Pitch, w, h);
      break;
    case TFrameFormat::BGRx:
      // The fourth byte is padding there; here it is alpha, so make it
      // opaque, each row right after copying it, while it is in cache.
      for (int y = 0; y < h; ++y) {
        uint8_t* row = data.GetScanline(y);
        libyuv::ARGBCopy(frame.Plane[0] + static_cast<ptrdiff_t>(y) * frame.Stride[0], 0, row, 0, w, 1);
        for (int x = 0; x < w; ++x) row[4 * x + 3] = 255;
      }
      break;
  }
  bitmap.Unmap(data);
  return rc == 0;
}
