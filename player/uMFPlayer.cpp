// TMFPlayer: construction, opening and closing sessions, shutdown.
#include "uMFPlayer.h"

#include "uFileName.h"
#include "uGstPlatform.h"
#include "uMFVideoWindow.h"

#include <chrono>

namespace {
constexpr auto CloseTimeout = std::chrono::milliseconds(5000);
}

TMFPlayer::TMFPlayer(std::shared_ptr<IMediaPlatform> platform) : m_platform(std::move(platform)) {
  ResetSeekState();
  // The video object never shows; it gives the player a queue on the GUI thread.
  m_hwndVideo = std::make_unique<TMFVideoWindow>(this);
}

TMFPlayer::~TMFPlayer() {
  // The session goes first: once it is shut down no worker thread can post
  // to the video object any more.
  ResetSeekState();
  try {
    Shutdown();
  } catch (const TMFAssertion&) {
    Shutdown();  // the session would not confirm its close: give it up
  }
  m_hwndVideo.reset();
}

HRESULT TMFPlayer::Initialize() {
  const HRESULT hr = m_platform->Startup();
  if (FAILED(hr)) return hr;
  m_platformStarted = true;
  m_hCloseEvent = std::make_unique<TCloseEvent>();
  return S_OK;
}

bool TMFPlayer::CreateInstance(QObject* hParent, TMFPlayer*& ppPlayer) {
  return CreateInstance(hParent, ppPlayer, std::make_shared<GstMediaPlatform>());
}

bool TMFPlayer::CreateInstance(QObject*, TMFPlayer*& ppPlayer, std::shared_ptr<IMediaPlatform> platform) {
  if (ppPlayer != nullptr || !platform) return false;
  auto* player = new TMFPlayer(std::move(platform));
  if (FAILED(player->Initialize())) {
    player->_Release();
    return false;
  }
  ppPlayer = player;
  return true;
}

int32_t TMFPlayer::_AddRef() { return ++m_nRefCount; }

int32_t TMFPlayer::_Release() {
  const int32_t count = --m_nRefCount;
  if (count == 0) delete this;
  return count;
}

void TMFPlayer::ChangeState(TMediaState state) {
  if (m_PlayerState.load() == state) return;
  m_PlayerState.store(state);
}

HRESULT TMFPlayer::CreateSession() {
  HRESULT hr = CloseSession();
  if (FAILED(hr)) return hr;
  MFAssert(State() == TMediaState::Closed, "CreateSession");
  m_pSession = m_platform->CreateSession();
  if (!m_pSession) return E_FAIL;
  const uint64_t id = ++m_sessionId;
  hr = m_pSession->BeginEvents([this, id](const TSessionEvent& event) { Invoke(id, event); });
  if (SUCCEEDED(hr)) ChangeState(TMediaState::Ready);
  return hr;
}

HRESULT TMFPlayer::CloseSession() {
  FFileName.clear();
  m_pVideoDisplay = false;
  m_pMFSimpleAudioVolume = false;
  HRESULT hr = S_OK;
  // A close that timed out before is not waited for again: the session is
  // given up and shut down.
  const bool stuck = State() == TMediaState::Closing;
  if (m_pSession && !stuck) {
    ChangeState(TMediaState::Closing);
    hr = m_pSession->Close();
    if (SUCCEEDED(hr)) {
      std::unique_lock lock(m_hCloseEvent->mutex);
      const bool closed =
          m_hCloseEvent->cv.wait_for(lock, CloseTimeout, [this] { return m_hCloseEvent->signalled; });
      m_hCloseEvent->signalled = false;
      lock.unlock();
      MFAssert(closed, "CloseSession: no close notification within 5000 ms");
    }
  }
  if (m_pSession) m_pSession->Shutdown();
  m_pSession.reset();
  m_pSource = false;
  m_sourceUrl.clear();
  // A new session gets a new id; anything still queued for this one is stale.
  ++m_sessionId;
  // Frame numbers start again with the next session: a capture must not take
  // one of its frames for the last one of this session.
  m_capturedSequence = 0;
  m_capturedTarget = nullptr;
  ChangeState(TMediaState::Closed);
  return hr;
}

HRESULT TMFPlayer::ProbeMediaInfo(const TMediaInfo& info) {
  // What the file does not tell keeps the value of the previous file.
  if (!info.HasVideo) return E_FAIL;
  if (info.Width > 0 && info.Height > 0) {
    m_pWidth = info.Width;
    m_pHeight = info.Height;
  }
  if (info.Fps > 0) m_pfps = info.Fps;
  return S_OK;
}

TMovieProber TMFPlayer::Prober() const {
  return [platform = m_platform](const QString& sURL) {
    TMovieProbe probe;
    if (platform) probe.Status = platform->ResolveSource(FileNameToBytes(sURL), probe.Info);
    return probe;
  };
}

bool TMFPlayer::OpenURL(const QString& sURL) {
  // One synchronous probe resolves the file and reads its size and rate.
  return OpenURL(sURL, Prober()(sURL));
}

bool TMFPlayer::OpenURL(const QString& sURL, const TMovieProbe& probe) {
  FFileName.clear();
  const TMediaInfo& info = probe.Info;
  const std::string url = FileNameToBytes(sURL);
  const HRESULT probed = probe.Status;
  if (SUCCEEDED(probed)) ProbeMediaInfo(info);
  m_MediaLength = 0;
  ResetSeekState();

  HRESULT hr = CreateSession();
  if (SUCCEEDED(hr)) hr = probed;
  if (SUCCEEDED(hr)) {
    m_pSource = true;
    m_sourceUrl = url;
    hr = m_pSession->SetTopology(url, info);
  }
  if (SUCCEEDED(hr)) m_MediaLength = info.Duration;

  if (SUCCEEDED(hr)) {
    ChangeState(TMediaState::OpenPending);
    FFileName = sURL;
  } else {
    // Nothing plays: drop the half-made session rather than keep it idle.
    CloseSession();
  }
  if (DurationSet) DurationSet(m_MediaLength);
  return SUCCEEDED(hr);
}

void TMFPlayer::SetFileName(const QString& value) {
  if (!value.isEmpty()) {
    OpenURL(value);  // keeps the name only on success
  } else if (!FFileName.isEmpty()) {
    CloseSession();
  }
}

bool TMFPlayer::Shutdown() {
  const HRESULT hr = CloseSession();
  if (m_platformStarted) {
    m_platform->Shutdown();
    m_platformStarted = false;
  }
  return SUCCEEDED(hr);
}
