// TMFPlayer: transport commands and their coalescing. The session gets at
// most one unconfirmed command; one more request waits behind it, and later
// requests replace it, so a burst of seeks collapses into the last one.
#include "uMFPlayer.h"

#include <algorithm>
#include <functional>

void TMFPlayer::ResetSeekState() {
  TAutoLock lock(m_critsec);
  m_caps = 0;
  m_bCanScrub = false;
  m_hnsDuration = 0;
  m_treDuration = 0;
  m_bPending = PendingNone;
  m_pClock = m_pRate = m_pRateSupport = false;
  m_state = TSeekState{CmdStop, 1.0f, false, 0};
  m_request = TSeekState{CmdNone, 1.0f, false, 0};
}

HRESULT TMFPlayer::BindSession() {
  ResetSeekState();
  if (!m_pSession) return E_UNEXPECTED;
  HRESULT hr = m_pSession->GetSessionCapabilities(m_caps);
  if (FAILED(hr)) return hr;
  if (FAILED(m_pSession->GetDuration(m_hnsDuration))) m_hnsDuration = 0;
  m_treDuration = std::max<int64_t>(m_hnsDuration - kHnsPerSecond, 0);
  m_pClock = m_pSession->HasClock();
  m_pRate = m_pSession->HasRateControl();
  if (m_pRate) {
    m_pRateSupport = true;
    if (SUCCEEDED(m_pSession->IsRateSupported(true, 0.0f))) m_bCanScrub = true;
  }
  MFAssert(!m_bCanScrub || m_pRate, "BindSession: scrubbing without a rate control");
  return S_OK;
}

HRESULT TMFPlayer::QueryPosition(int64_t& position) {
  TAutoLock lock(m_critsec);
  if (!m_pClock || !m_pSession) return MF_E_NO_CLOCK;
  // A seek that is queued or in flight already counts as done.
  if (m_request.command == CmdSeek) {
    position = m_request.hnsStart;
  } else if (m_bPending == PendingSeek) {
    position = m_state.hnsStart;
  } else {
    return m_pSession->GetTime(position);
  }
  return S_OK;
}

void TMFPlayer::MarkInFlight(TCommand command, TPending mark) {
  switch (command) {
    case CmdStart: ChangeState(TMediaState::Started); break;
    case CmdPause: ChangeState(TMediaState::Paused); break;
    case CmdStop: ChangeState(TMediaState::Stopped); break;
    case CmdSeek:
    case CmdNone: MFAssert(false, "MarkInFlight: not a session command"); break;
  }
  m_state.command = command;
  m_bPending = mark;
}

HRESULT TMFPlayer::IssueOrQueue(TCommand command, const std::function<HRESULT(IMediaSession&)>& issue) {
  TAutoLock lock(m_critsec);
  if (m_bPending != PendingNone) {
    // A start or pause behind a queued seek does not replace it: the seek
    // then plays or rests paused. Anything else replaces what was queued.
    if (m_request.command == CmdSeek && (command == CmdStart || command == CmdPause)) {
      m_request.then = command;
      return S_OK;
    }
    m_request.command = command;
    m_request.then = CmdNone;
    return S_OK;
  }
  if (!m_pSession) return E_UNEXPECTED;
  const HRESULT hr = issue(*m_pSession);
  if (FAILED(hr)) return hr;
  MarkInFlight(command, PendingCommand);
  return S_OK;
}

HRESULT TMFPlayer::SessionStart() {
  return IssueOrQueue(CmdStart, [](IMediaSession& session) { return session.Start(); });
}

// Queued behind another command, a restart is a plain start: it resumes
// where it is.
HRESULT TMFPlayer::SessionRestart() {
  return IssueOrQueue(CmdStart, [](IMediaSession& session) { return session.StartAt(0); });
}

HRESULT TMFPlayer::SessionPause() {
  if (State() != TMediaState::Started) return MF_E_INVALIDREQUEST;
  if (!m_pSession || !m_pSource) return E_UNEXPECTED;
  return IssueOrQueue(CmdPause, [](IMediaSession& session) { return session.Pause(); });
}

HRESULT TMFPlayer::SessionStop() {
  if (State() != TMediaState::Started && State() != TMediaState::Paused) return MF_E_INVALIDREQUEST;
  if (!m_pSession) return E_UNEXPECTED;
  return IssueOrQueue(CmdStop, [](IMediaSession& session) { return session.Stop(); });
}

// Caller holds the lock and nothing is pending. Without a command to follow
// (then), a paused movie rests paused at the position and a playing one plays.
HRESULT TMFPlayer::StartAt(int64_t position, TCommand then) {
  MFAssert(m_bPending == PendingNone, "StartAt while a command is pending");
  const bool wasPaused = then == CmdPause || (then == CmdNone && State() == TMediaState::Paused);
  if (!m_pSession) return MF_E_INVALIDREQUEST;
  HRESULT hr = m_pSession->StartAt(position);
  if (FAILED(hr)) return hr;
  if (wasPaused) {
    // A seek while paused shows the frame at the target and stays paused.
    hr = m_pSession->Pause();
    if (FAILED(hr)) return hr;
    MarkInFlight(CmdPause, PendingCommand);
  } else {
    m_state.hnsStart = position;
    MarkInFlight(CmdStart, PendingSeek);
  }
  return S_OK;
}

HRESULT TMFPlayer::RequestSeek(int64_t position) {
  TAutoLock lock(m_critsec);
  if (m_bPending != PendingNone) {
    // A start or pause queued before the seek still decides how it ends.
    if (m_request.command == CmdStart || m_request.command == CmdPause) m_request.then = m_request.command;
    else if (m_request.command != CmdSeek) m_request.then = CmdNone;
    m_request.command = CmdSeek;
    m_request.hnsStart = position;
    return S_OK;
  }
  return StartAt(position);
}

HRESULT TMFPlayer::CompletePending(TCommand command) {
  TAutoLock lock(m_critsec);
  if (m_bPending == PendingNone || m_state.command != command) return S_OK;
  m_bPending = PendingNone;
  if (m_request.fRate != m_state.fRate) {
    const HRESULT hr = ApplyRate(m_request.fRate, m_request.bThin);
    if (FAILED(hr)) return hr;
  }
  if (m_bPending == PendingNone) {
    switch (m_request.command) {
      case CmdStop: SessionStop(); break;
      case CmdStart: SessionStart(); break;
      case CmdPause: SessionPause(); break;
      case CmdSeek: StartAt(m_request.hnsStart, m_request.then); break;
      case CmdNone: break;
    }
    m_request.command = CmdNone;
    m_request.then = CmdNone;
  }
  return S_OK;
}

HRESULT TMFPlayer::OnSessionStarted(HRESULT status) {
  if (FAILED(status)) return status;
  CompletePending(CmdStart);
  return S_OK;
}

HRESULT TMFPlayer::OnSessionStopped(HRESULT status) {
  if (FAILED(status)) return status;
  CompletePending(CmdStop);
  return S_OK;
}

HRESULT TMFPlayer::OnSessionPaused(HRESULT status) {
  if (FAILED(status)) return status;
  return CompletePending(CmdPause);
}

HRESULT TMFPlayer::OnSessionEnded(HRESULT status) {
  if (RequestedRate() < 0) {
    // Reverse play ran into the start: the next start plays forward.
    m_state.command = CmdStop;
    const HRESULT hr = ApplyRate(1.0f, false);
    ChangeState(TMediaState::Stopped);
    return hr;
  }
  return status;
}

HRESULT TMFPlayer::RequestRate(float rate) {
  TAutoLock lock(m_critsec);
  if (rate == RequestedRate()) return S_OK;
  if (!m_pRateSupport || !m_pSession) return MF_E_INVALIDREQUEST;
  bool thin = false;
  HRESULT hr = m_pSession->IsRateSupported(false, rate);
  if (FAILED(hr)) {
    thin = true;
    hr = m_pSession->IsRateSupported(true, rate);
    if (FAILED(hr)) return hr;
  }
  if (m_bPending != PendingNone) {
    m_request.fRate = rate;
    m_request.bThin = thin;
    // The command in force is given again after the change.
    if (m_request.command == CmdNone) m_request.command = m_state.command;
    return S_OK;
  }
  return ApplyRate(rate, thin);
}

HRESULT TMFPlayer::ApplyRate(float rate, bool thin) {
  MFAssert(m_bPending == PendingNone, "ApplyRate while a command is pending");
  const TCommand current = m_state.command;
  HRESULT hr = S_OK;
  const bool directionChange = (rate > 0 && m_state.fRate <= 0) || (rate < 0 && m_state.fRate >= 0);
  if (directionChange) {
    if (current == CmdStart) {
      // Stop, change, and start again where playback was.
      int64_t clockTime = 0;
      int64_t systemTime = 0;
      if (!m_pClock) return MF_E_NO_CLOCK;
      m_pSession->GetCorrelatedTime(clockTime, systemTime);
      MFAssert(systemTime != 0, "ApplyRate: no correlated system time");
      hr = SessionStop();
      if (FAILED(hr)) return hr;
      m_request.command = CmdSeek;
      m_request.hnsStart = clockTime;
      m_request.then = CmdNone;
    } else if (current == CmdPause) {
      return MF_E_UNSUPPORTED_STATE_TRANSITION;
    }
  } else if (rate == 0 && m_state.fRate != 0) {
    if (current != CmdPause) {
      hr = SessionPause();
      if (FAILED(hr)) return hr;
      m_request.command = current;
    }
  }
  if (!m_pRate) return MF_E_INVALIDREQUEST;
  hr = m_pSession->SetRate(thin, rate);
  if (SUCCEEDED(hr)) m_state.fRate = m_request.fRate = rate;
  return hr;
}

HRESULT TMFPlayer::OnRateChanged(const TSessionEvent& event) {
  if (!event.HasRate) return MF_E_INVALIDTYPE;
  // The session kept another rate than asked for: believe the session.
  if (FAILED(event.Status)) m_state.fRate = event.Rate;
  return S_OK;
}

HRESULT TMFPlayer::OnCapabilitiesChanged(const TSessionEvent& event) {
  if (event.HasCaps) m_caps = event.Caps;
  return S_OK;
}

bool TMFPlayer::MovieStart() {
  int64_t position = 0;
  if (FAILED(QueryPosition(position))) return false;
  if (m_treDuration != 0 && position >= m_treDuration) return SUCCEEDED(SessionRestart());
  return SUCCEEDED(SessionStart());
}

bool TMFPlayer::MoviePause() { return SUCCEEDED(SessionPause()); }
bool TMFPlayer::MovieStop() { return SUCCEEDED(SessionStop()); }
bool TMFPlayer::MovieSeekAbs(int64_t t) { return SUCCEEDED(RequestSeek(t)); }

bool TMFPlayer::MovieForward(int64_t t) {
  int64_t position = 0;
  if (FAILED(QueryPosition(position))) return false;
  int64_t target = std::max<int64_t>(position + t, 0);
  // A duration the session could not read (0) sets no end: the skip goes on.
  if (m_hnsDuration > 0) target = std::min(target, m_hnsDuration);
  return SUCCEEDED(RequestSeek(target));
}

bool TMFPlayer::MovieBackward(int64_t t) { return MovieForward(-t); }

bool TMFPlayer::MovieFastForward() { return DoubleRate(1.0f); }
bool TMFPlayer::MovieFastRewind() { return DoubleRate(-1.0f); }

// direction is 1 or -1. A rate that runs the other way, or stands still,
// becomes normal speed in this direction.
bool TMFPlayer::DoubleRate(float direction) {
  if (!m_pRate) return false;
  float target = static_cast<float>(RequestedRate() * 2.0);
  if (target * direction <= 0) target = direction;
  if (FAILED(RequestRate(target))) return false;
  ChangeState(TMediaState::Started);
  return true;
}

int64_t TMFPlayer::CurrentTime() {
  int64_t position = 0;
  return SUCCEEDED(QueryPosition(position)) ? position : -1;
}

bool TMFPlayer::CanSeek() const {
  return (m_caps & MFSESSIONCAP_SEEK) != 0 && m_hnsDuration > 0 && m_pClock;
}

float TMFPlayer::Volume() {
  float volume = 0;
  if (!m_pMFSimpleAudioVolume || FAILED(m_pSession->GetMasterVolume(volume))) return 0;
  return volume;
}

void TMFPlayer::SetVolume(float value) {
  if (m_pMFSimpleAudioVolume) m_pSession->SetMasterVolume(value);
}

bool TMFPlayer::VolumeMute() {
  bool mute = true;
  if (!m_pMFSimpleAudioVolume || FAILED(m_pSession->GetMute(mute))) return true;
  return mute;
}

void TMFPlayer::SetVolumeMute(bool value) {
  if (m_pMFSimpleAudioVolume) m_pSession->SetMute(value);
}
