// TMFPlayer: the session's events travel from its worker threads to the GUI
// thread and are dispatched there.
#include "uMFPlayer.h"
#include "uMFVideoWindow.h"

#include <QCoreApplication>

bool TMFVideoWindow::event(QEvent* event) {
  if (event->type() == TMFSessionEvent::Kind || event->type() == TMFEndEvent::Kind) {
    FPlayer->VideoWndProc(event);
    return true;
  }
  return QObject::event(event);
}

// Worker thread: reads the state and the close event, writes nothing of the
// player, and hands everything else to the GUI thread.
HRESULT TMFPlayer::Invoke(uint64_t sessionId, const TSessionEvent& event) {
  if (event.Type == MESessionClosed) {
    {
      std::lock_guard lock(m_hCloseEvent->mutex);
      m_hCloseEvent->signalled = true;
    }
    m_hCloseEvent->cv.notify_all();
    return S_OK;
  }
  // While closing the GUI thread waits for the close; nothing more is posted.
  if (m_PlayerState.load() != TMediaState::Closing)
    QCoreApplication::postEvent(m_hwndVideo.get(), new TMFSessionEvent(sessionId, event));
  return S_OK;
}

void TMFPlayer::VideoWndProc(QEvent* event) {
  if (event->type() == TMFSessionEvent::Kind) {
    const auto* posted = static_cast<TMFSessionEvent*>(event);
    // Left over from a session that has been closed since: not this movie's.
    if (posted->SessionId != m_sessionId.load() || !m_pSession) return;
    const HRESULT hr = HandleEvent(posted->Event);
    SendMFMessage(TMFMsgType::MFMedia, SUCCEEDED(hr));
  } else if (event->type() == TMFEndEvent::Kind) {
    if (static_cast<TMFEndEvent*>(event)->SessionId != m_sessionId.load() || !m_pSession) return;
    HandleEndOfPresentation();
  }
}

void TMFPlayer::SendMFMessage(TMFMsgType msg, bool hr) {
  TMFMsgCont content{};
  content.hr = hr;
  TMessageManager::DefaultManager().SendMessage(nullptr, TMFMessage(msg, content));
}

HRESULT TMFPlayer::HandleEvent(const TSessionEvent& event) {
  const HRESULT status = event.Status;
  switch (event.Type) {
    case MESessionStarted:
      return OnSessionStarted(status);
    case MESessionPaused:
      return OnSessionPaused(status);
    case MESessionStopped:
      return OnSessionStopped(status);
    case MESessionEnded:
      return OnSessionEnded(status);
    case MESessionRateChanged:
      return OnRateChanged(event);
    case MESessionCapabilitiesChanged:
      return OnCapabilitiesChanged(event);
    case MESessionTopologyStatus:
      return FAILED(status) ? status : OnTopologyStatus(event);
    case MENewPresentation:
      return FAILED(status) ? status : OnNewPresentation(event);
    case MEEndOfPresentation:
      return FAILED(status) ? status : OnEndOfPresentation(event);
    default:
      return FAILED(status) ? status : OnOtherSessionEvent(event, event.Type);
  }
}

HRESULT TMFPlayer::OnTopologyStatus(const TSessionEvent& event) {
  if (!event.HasTopologyStatus) return MF_E_INVALIDTYPE;
  if (event.TopologyStatus != MF_TOPOSTATUS_READY) return S_OK;

  BindSession();
  m_pVideoDisplay = m_pSession->HasVideoDisplay();
  ResizeVideo(QRect(0, 0, static_cast<int>(m_pWidth), static_cast<int>(m_pHeight)));
  m_pMFSimpleAudioVolume = m_pSession->HasAudioVolume();
  // The overlay itself is a no-op; only DrawBitmap takes the video's size.
  CreateMixerSurface();
  if (VolumeSet) VolumeSet(Volume());
  // Play the first frames and come to rest paused: the pause waits behind the start.
  HRESULT hr = SessionStart();
  if (SUCCEEDED(hr)) hr = SessionPause();
  return hr;
}

HRESULT TMFPlayer::OnEndOfPresentation(const TSessionEvent&) {
  ChangeState(TMediaState::Stopped);
  QCoreApplication::postEvent(m_hwndVideo.get(), new TMFEndEvent(m_sessionId.load()));
  return S_OK;
}

void TMFPlayer::HandleEndOfPresentation() {
  int64_t position = 0;
  // Some movies have no position to read at their end (a skip past the last
  // frame of some codecs, sound only): they ended at their duration all the
  // same, and must not be left stopped, which play ignores.
  if (FAILED(QueryPosition(position))) position = m_hnsDuration;
  if (position <= 0) return;
  // The playable length becomes where the movie really ended, so the next
  // play starts again from the beginning.
  m_treDuration = position;
  m_pSession->Pause();
  ChangeState(TMediaState::Paused);
  SendMFMessage(TMFMsgType::MFEnded, true);
}

HRESULT TMFPlayer::OnNewPresentation(const TSessionEvent& event) {
  m_MediaLength = 0;
  ResetSeekState();
  // A new presentation on the same source: queue it like an open would.
  if (!event.HasPresentation || !m_pSource) return S_OK;
  TMediaInfo info;
  info.Duration = event.PresentationDuration;
  if (SUCCEEDED(m_pSession->SetTopology(m_sourceUrl, info))) {
    m_MediaLength = event.PresentationDuration;
    ChangeState(TMediaState::OpenPending);
  }
  return S_OK;
}

HRESULT TMFPlayer::OnOtherSessionEvent(const TSessionEvent&, uint32_t) { return S_OK; }
