#pragma once
// What the player tells the user interface, and the re-entrant lock that
// serialises its seek bookkeeping.

#include "uMessages.h"

#include <Qt>

#include <cstdint>
#include <mutex>

enum class TMFMsgType : uint8_t {
  MFMedia,  // a session event was handled; Cnt.hr tells whether that succeeded
  MFEnded,  // the movie rests paused at its end
  MFMouseDown,
  MFMouseMove,
  MFMouseUp,
  MFMouseLeave,
  MFKeyDown,
  MFKeyUp,
};

// Which alternative is meaningful follows from the message kind.
union TMFMsgCont {
  bool hr;
  struct {
    Qt::MouseButton Button;
    uint16_t Shift;  // Qt::KeyboardModifiers bits that fit the framework's two bytes
    float X, Y;
  } Pointer;
  uint16_t Key;
};

class TMFMessage : public TMessageBase {
 public:
  TMFMessage(TMFMsgType AMsg, TMFMsgCont ACnt) : FMsg(AMsg), FCnt(ACnt) {}

  TMFMsgType Msg() const { return FMsg; }
  const TMFMsgCont& Cnt() const { return FCnt; }

 private:
  TMFMsgType FMsg;
  TMFMsgCont FCnt;
};

// Re-entrant: completing a pending command holds it while the replayed
// command takes it again.
class TCritSec {
 public:
  TCritSec() = default;
  virtual ~TCritSec() = default;
  TCritSec(const TCritSec&) = delete;
  TCritSec& operator=(const TCritSec&) = delete;

  void Lock() { m_pCriticalSection.lock(); }
  void Unlock() { m_pCriticalSection.unlock(); }

 private:
  std::recursive_mutex m_pCriticalSection;
};

// Holds a section (not owned) for one scope, released on every way out.
class TAutoLock {
 public:
  explicit TAutoLock(TCritSec& crit) : m_pCriticalSection(crit) { m_pCriticalSection.Lock(); }
  virtual ~TAutoLock() { m_pCriticalSection.Unlock(); }
  TAutoLock(const TAutoLock&) = delete;
  TAutoLock& operator=(const TAutoLock&) = delete;

 private:
  TCritSec& m_pCriticalSection;
};
