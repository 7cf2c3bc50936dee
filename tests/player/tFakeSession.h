/*
 * TFakeSessionState is shared by the test, TFakePlatform and every TFakeSession it creates, so
 * settings made on it steer each session and all calls land in one log. Commands pass through
 * Call, which returns a failing refuse status without logging the command. Events reach the player
 * only through the callback stored by BeginEvents; raising before that does nothing.
 */
#pragma once
// A scripted media session: records the commands the player gives and lets
// the test raise the session's events in any order it likes.

#include "uMFStatus.h"
#include "uMediaSession.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// Shared by the test, the fake platform and every session it makes.
struct TFakeSessionState {
  std::vector<std::string> calls;  // "Start", "StartAt 5", "Pause", "Stop", "SetRate -1", ...
  // The callback from the latest BeginEvents; a newer session's call replaces the older one's.
  IMediaSession::Callback callback;
  HRESULT refuse = S_OK;           // status every command returns when set
  bool confirmClose = true;        // whether Close raises MESessionClosed
  bool services = true;            // clock, rate control, video display
  bool audio = true;
  uint32_t caps = MFSESSIONCAP_START | MFSESSIONCAP_SEEK | MFSESSIONCAP_PAUSE | MFSESSIONCAP_RATE_FORWARD |
                  MFSESSIONCAP_RATE_REVERSE;
  int64_t duration = 100'000'000;  // 10 s
  int64_t time = 0;
  HRESULT timeStatus = S_OK;       // what reading the position gives
  // IsRateSupported matches the exact float and ignores direction, so 0 and 3 are refused.
  std::set<float> rates = {-8, -4, -2, -1, 0.5f, 1, 2, 4, 8};
  float volume = 0.5f;
  bool mute = false;
  TVideoFrame frame;  // what GetCurrentImage gives when it has a Plane[0]
  // Incremented in each TFakeSession constructor and never decremented, so it counts sessions ever
  // made.
  int sessions = 0;

  void Raise(uint32_t type, HRESULT status = S_OK) {
    TSessionEvent event;
    event.Type = type;
    event.Status = status;
    Raise(event);
  }
  void Raise(const TSessionEvent& event) {
    if (callback) callback(event);
  }
  void RaiseTopologyReady(uint32_t value = MF_TOPOSTATUS_READY) {
    TSessionEvent event;
    event.Type = MESessionTopologyStatus;
    event.HasTopologyStatus = true;
    event.TopologyStatus = value;
    Raise(event);
  }
  std::string LastCall() const { return calls.empty() ? std::string() : calls.back(); }
};

class TFakeSession : public IMediaSession {
 public:
  explicit TFakeSession(std::shared_ptr<TFakeSessionState> s) : S(std::move(s)) { ++S->sessions; }

  HRESULT BeginEvents(Callback callback) override {
    S->callback = std::move(callback);
    return S_OK;
  }
  HRESULT SetTopology(const std::string& url, const TMediaInfo&) override { return Call("SetTopology " + url); }
  HRESULT Start() override { return Call("Start"); }
  HRESULT StartAt(int64_t hns) override { return Call("StartAt " + std::to_string(hns)); }
  HRESULT Pause() override { return Call("Pause"); }
  HRESULT Stop() override { return Call("Stop"); }
  // Close ignores refuse, and when confirmClose is set the player's callback runs inside Close,
  // before it returns.
  HRESULT Close() override {
    S->calls.push_back("Close");
    if (S->confirmClose) S->Raise(MESessionClosed);
    return S_OK;
  }
  void Shutdown() override { S->calls.push_back("Shutdown"); }
  HRESULT GetSessionCapabilities(uint32_t& caps) override {
    caps = S->caps;
    return S_OK;
  }
  HRESULT GetDuration(int64_t& hns) override {
    hns = S->duration;
    return S_OK;
  }
  bool HasClock() override { return S->services; }
  HRESULT GetTime(int64_t& hns) override {
    // On a failing timeStatus the output is left untouched.
    if (FAILED(S->timeStatus)) return S->timeStatus;
    hns = S->time;
    return S_OK;
  }
  HRESULT GetCorrelatedTime(int64_t& clock, int64_t& system) override {
    clock = S->time;
    // The system time is always 1, whatever the clock reads.
    system = 1;
    return S_OK;
  }
  bool HasRateControl() override { return S->services; }
  HRESULT IsRateSupported(bool, float rate) override {
    return S->rates.count(rate) ? S_OK : MF_E_UNSUPPORTED_RATE;
  }
  HRESULT SetRate(bool, float rate) override {
    std::string text = std::to_string(rate);
    // Trims std::to_string's six decimals: 2.0f gives "2.000000", then "2.", then "2"; 0.5f gives
    // "0.5"; -1 gives "-1".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return Call("SetRate " + text);
  }
  bool HasAudioVolume() override { return S->audio; }
  HRESULT GetMasterVolume(float& v) override {
    v = S->volume;
    return S_OK;
  }
  HRESULT SetMasterVolume(float v) override {
    S->volume = v;
    return S_OK;
  }
  HRESULT GetMute(bool& m) override {
    m = S->mute;
    return S_OK;
  }
  HRESULT SetMute(bool m) override {
    S->mute = m;
    return S_OK;
  }
  bool HasVideoDisplay() override { return S->services; }
  HRESULT GetNativeVideoSize(uint32_t& w, uint32_t& h) override {
    // A fixed size, the same as the 64 x 32 in TFakePlatform::info.
    w = 64;
    h = 32;
    return S_OK;
  }
  HRESULT GetCurrentImage(TVideoFrame& frame) override {
    // Fails with E_FAIL until the test gives the shared frame a first plane.
    if (!S->frame.Plane[0]) return E_FAIL;
    frame = S->frame;
    return S_OK;
  }

 private:
  // Logs the name only when the command is accepted.
  HRESULT Call(const std::string& name) {
    if (FAILED(S->refuse)) return S->refuse;
    S->calls.push_back(name);
    return S_OK;
  }
  std::shared_ptr<TFakeSessionState> S;
};

class TFakePlatform : public IMediaPlatform {
 public:
  explicit TFakePlatform(std::shared_ptr<TFakeSessionState> s) : S(std::move(s)) {}
  HRESULT Startup() override { return startup; }
  void Shutdown() override {}
  HRESULT ResolveSource(const std::string&, TMediaInfo& out) override {
    if (FAILED(resolve)) return resolve;
    out = info;
    return S_OK;
  }
  // Each session shares S and raises its sessions count.
  std::unique_ptr<IMediaSession> CreateSession() override { return std::make_unique<TFakeSession>(S); }

  HRESULT startup = S_OK;
  HRESULT resolve = S_OK;
  // A 10 s duration, matching the state's default duration, with the 64 x 32 size the sessions
  // report.
  TMediaInfo info{100'000'000, true, true, 64, 32, 25.0};

 private:
  std::shared_ptr<TFakeSessionState> S;
};
