// GstMediaSession's renderer side: the latest frame of the appsink as a
// TVideoFrame, mapped in place (no copy until it reaches the bitmap).
#include "uGstSessionCore.h"
#include "uMFStatus.h"

#include <gst/video/video.h>

#include <tuple>

namespace {

// The frame is unmapped before the sample that holds its buffer goes.
struct TMappedFrame {
  TGstSamplePtr sample;
  GstVideoFrame frame{};
  bool mapped = false;
  ~TMappedFrame() {
    if (mapped) gst_video_frame_unmap(&frame);
  }
};

bool FormatOf(GstVideoFormat format, TFrameFormat& out) {
  switch (format) {
    case GST_VIDEO_FORMAT_I420: out = TFrameFormat::I420; return true;
    case GST_VIDEO_FORMAT_NV12: out = TFrameFormat::NV12; return true;
    case GST_VIDEO_FORMAT_BGRA: out = TFrameFormat::BGRA; return true;
    case GST_VIDEO_FORMAT_BGRx: out = TFrameFormat::BGRx; return true;
    default: return false;
  }
}

TFrameMatrix MatrixOf(GstVideoColorMatrix matrix) {
  switch (matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709: return TFrameMatrix::BT709;
    case GST_VIDEO_COLOR_MATRIX_BT2020: return TFrameMatrix::BT2020;
    default: return TFrameMatrix::BT601;
  }
}

}  // namespace

HRESULT GstMediaSession::GetCurrentImage(TVideoFrame& frame) {
  // Until a seek has settled the frame on show may be from the old place.
  if (m->seekTarget >= 0) return MF_E_INVALIDREQUEST;
  auto mapped = std::make_shared<TMappedFrame>();
  uint64_t sequence = 0;
  {
    std::lock_guard lock(m->frameMutex);
    if (!m->unread.empty()) {
      std::tie(m->latest, m->latestSequence) = std::move(m->unread.front());
      m->unread.pop_front();
    }
    if (!m->latest) return MF_E_INVALIDREQUEST;  // nothing presented yet
    mapped->sample.reset(gst_sample_ref(m->latest.get()));
    sequence = m->latestSequence;
  }
  m->frameRead.notify_all();

  GstVideoInfo info;
  GstCaps* caps = gst_sample_get_caps(mapped->sample.get());
  GstBuffer* buffer = gst_sample_get_buffer(mapped->sample.get());
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return E_FAIL;
  TFrameFormat format;
  if (!FormatOf(GST_VIDEO_INFO_FORMAT(&info), format)) return MF_E_INVALIDTYPE;
  if (!gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) return E_FAIL;
  mapped->mapped = true;

  TVideoFrame result;
  result.Format = format;
  result.Matrix = MatrixOf(info.colorimetry.matrix);
  result.FullRange = info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
  result.Width = GST_VIDEO_INFO_WIDTH(&info);
  result.Height = GST_VIDEO_INFO_HEIGHT(&info);
  const guint planes = GST_VIDEO_FRAME_N_PLANES(&mapped->frame);
  for (guint i = 0; i < planes && i < 3; ++i) {
    result.Plane[i] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, i));
    result.Stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, i);
  }
  result.Sequence = sequence;
  result.Holder = std::move(mapped);
  frame = std::move(result);
  return S_OK;
}
