#pragma once
// The player's hidden video object: a QObject on the GUI thread that receives
// the session's events (posted from worker threads) and the end-of-movie
// notice, in posting order.

#include "uMediaSession.h"

#include <QEvent>
#include <QObject>

#include <cstdint>

class TMFPlayer;

// A session event on its way to the GUI thread.
class TMFSessionEvent : public QEvent {
 public:
  static constexpr QEvent::Type Kind = static_cast<QEvent::Type>(QEvent::User + 1);
  TMFSessionEvent(uint64_t sessionId, const TSessionEvent& event)
      : QEvent(Kind), SessionId(sessionId), Event(event) {}
  uint64_t SessionId;
  TSessionEvent Event;
};

// The end of the presentation, handled after the events already queued.
class TMFEndEvent : public QEvent {
 public:
  static constexpr QEvent::Type Kind = static_cast<QEvent::Type>(QEvent::User + 2);
  explicit TMFEndEvent(uint64_t sessionId) : QEvent(Kind), SessionId(sessionId) {}
  uint64_t SessionId;
};

class TMFVideoWindow : public QObject {
 public:
  explicit TMFVideoWindow(TMFPlayer* player) : FPlayer(player) {}
  bool event(QEvent* event) override;

 private:
  TMFPlayer* FPlayer;
};
