// GstMediaSession's renderer side: each frame of the appsink is converted on
// the streaming thread that delivers it; the GUI thread takes the latest
// picture without a copy.
#include "uGstSessionCore.h"
#include "uMFStatus.h"

#include <gst/video/video.h>

#include <tuple>

namespace {

// Only these four raw layouts can be converted; any other format makes ConvertSample return a null
// picture.
bool FormatOf(GstVideoFormat format, TFrameFormat& out) {
  switch (format) {
    case GST_VIDEO_FORMAT_I420: out = TFrameFormat::I420; return true;
    case GST_VIDEO_FORMAT_NV12: out = TFrameFormat::NV12; return true;
    case GST_VIDEO_FORMAT_BGRA: out = TFrameFormat::BGRA; return true;
    case GST_VIDEO_FORMAT_BGRx: out = TFrameFormat::BGRx; return true;
    default: return false;
  }
}

// Any other matrix, an unknown one included, is treated as BT.601.
TFrameMatrix MatrixOf(GstVideoColorMatrix matrix) {
  switch (matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709: return TFrameMatrix::BT709;
    case GST_VIDEO_COLOR_MATRIX_BT2020: return TFrameMatrix::BT2020;
    default: return TFrameMatrix::BT601;
  }
}

}  // namespace

// Reads the sample's caps into video info, maps its buffer for reading and converts the planes
// into a picture of the pool; the buffer stays mapped only until the conversion has written the
// picture.
QImage GstMediaSession::Core::ConvertSample(GstSample* sample) {
  GstVideoInfo info;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  TVideoFrame frame;
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) || !FormatOf(GST_VIDEO_INFO_FORMAT(&info), frame.Format))
    return {};
  GstVideoFrame mapped;
  if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) return {};
  frame.Matrix = MatrixOf(info.colorimetry.matrix);
  // Only the 0..255 range counts as full; any other range is converted as limited.
  frame.FullRange = info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
  frame.Width = GST_VIDEO_INFO_WIDTH(&info);
  frame.Height = GST_VIDEO_INFO_HEIGHT(&info);
  const guint planes = GST_VIDEO_FRAME_N_PLANES(&mapped);
  // Packed BGRA and BGRx fill only the first plane; at most three are taken.
  for (guint i = 0; i < planes && i < 3; ++i) {
    frame.Plane[i] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, i));
    frame.Stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, i);
  }
  QImage picture = pictures.Convert(frame);
  gst_video_frame_unmap(&mapped);
  return picture;
}

HRESULT GstMediaSession::GetCurrentImage(TVideoFrame& frame) {
  // Until a seek has settled the frame on show may be from the old place.
  if (m->seekTarget >= 0) return MF_E_INVALIDREQUEST;
  QImage picture;
  uint64_t sequence = 0;
  {
    std::lock_guard lock(m->frameMutex);
    // Each call moves at most one queued frame to latest, which stays so that a call with nothing
    // new returns the same picture again.
    if (!m->unread.empty()) {
      std::tie(m->latest, m->latestSequence) = std::move(m->unread.front());
      m->unread.pop_front();
    }
    if (m->latest.isNull()) return MF_E_INVALIDREQUEST;  // nothing presented yet
    picture = m->latest;
    sequence = m->latestSequence;
  }
  // Notified after the lock is released, so a woken waiter need not block on frameMutex at once.
  m->frameRead.notify_all();

  TVideoFrame result;
  result.Format = TFrameFormat::BGRA;
  result.Width = picture.width();
  result.Height = picture.height();
  result.Plane[0] = picture.constBits();
  result.Stride[0] = static_cast<int>(picture.bytesPerLine());
  result.Sequence = sequence;
  // The picture moves in after its bits were taken and keeps the pixels alive with the frame;
  // while it is held, the pool does not hand them out again.
  result.Picture = std::move(picture);
  frame = std::move(result);
  return S_OK;
}
