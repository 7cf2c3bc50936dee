// TMFPlayer: frames from the renderer into the sphere's texture.
#include "uFrameConvert.h"
#include "uMFPlayer.h"

#include <cmath>

bool TMFPlayer::BitmapCapture() {
  if (!m_pVideoDisplay || !m_pSession || c_Bitmap == nullptr) return false;
  TVideoFrame frame;
  if (FAILED(m_pSession->GetCurrentImage(frame))) return false;
  // The same frame already sits in the same, untouched bitmap: a 4K copy
  // saved, and no needless texture upload.
  if (frame.Sequence != 0 && frame.Sequence == m_capturedSequence && c_Bitmap == m_capturedTarget &&
      c_Bitmap->Image().cacheKey() == m_capturedKey)
    return true;
  if (!frame.Picture.isNull())
    c_Bitmap->SetImage(frame.Picture);  // converted off the GUI thread already: shared, not copied
  else if (!ConvertFrameToBitmap(frame, *c_Bitmap))
    return false;
  m_capturedSequence = frame.Sequence;
  m_capturedTarget = c_Bitmap;
  m_capturedKey = c_Bitmap->Image().cacheKey();
  return true;
}

bool TMFPlayer::CanMediaIdle(const int64_t& ATime) const {
  // One frame interval in 100-ns units; without a frame rate nothing is due.
  if (m_pfps <= 0) return false;
  const double interval = static_cast<double>(kHnsPerSecond) / m_pfps;
  return std::fabs(static_cast<double>(FDrawTime) - static_cast<double>(ATime)) > interval;
}

int64_t TMFPlayer::TimeToNextFrame(int64_t ATime) const {
  if (m_pfps <= 0) return -1;
  // The first whole unit past one interval from the last capture.
  const int64_t interval = static_cast<int64_t>(std::floor(static_cast<double>(kHnsPerSecond) / m_pfps)) + 1;
  return FDrawTime + interval - ATime;
}

// The overlay over the video is not drawn on this platform: nothing in the
// program draws into DrawBitmap. It only follows the video's size.
HRESULT TMFPlayer::CreateMixerSurface() {
  if (!m_pVideoDisplay) return E_FAIL;
  uint32_t width = 0;
  uint32_t height = 0;
  const HRESULT hr = m_pSession->GetNativeVideoSize(width, height);
  if (FAILED(hr)) return hr;
  m_Bitmap.SetSize(static_cast<int>(width), static_cast<int>(height));
  return S_OK;
}

bool TMFPlayer::BitmapUpdate() {
  if (!m_pVideoDisplay) return false;
  if (State() == TMediaState::Paused) Repaint();
  return true;
}

// The renderer has no window of its own here; the frames go to CaptBitmap.
bool TMFPlayer::ResizeVideo(const QRect&) { return true; }

bool TMFPlayer::Repaint() { return true; }
