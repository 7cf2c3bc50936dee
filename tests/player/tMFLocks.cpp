// The re-entrant lock and the message type.
#include "uMFMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Locks crit on another thread; the future is ready once it got it.
std::future<void> LockElsewhere(TCritSec& crit) {
  // The lambda holds crit by reference, so the section must outlive the returned future.
  // std::launch::async forces a real second thread; a deferred task would run on the waiting
  // thread and never block.
  return std::async(std::launch::async, [&crit] {
    crit.Lock();
    crit.Unlock();
  });
}

TEST(PlayerLocks, SectionTakenTwiceIsFreeOnlyAfterTwoUnlocks) {
  TCritSec crit;
  crit.Lock();
  crit.Lock();  // re-entrant: must not deadlock
  auto other = LockElsewhere(crit);
  // A 50 ms timeout only shows the other thread is still blocked. The final 5 s bound leaves room
  // for slow scheduling once the section is free.
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  crit.Unlock();
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  crit.Unlock();
  EXPECT_EQ(other.wait_for(5s), std::future_status::ready);
}

TEST(PlayerLocks, AutoLockReleasesOnEveryWayOut) {
  TCritSec crit;
  auto guarded = [&crit](bool fail) {
    TAutoLock lock(crit);
    if (fail) throw std::runtime_error("early way out");
  };
  guarded(false);
  EXPECT_THROW(guarded(true), std::runtime_error);
  // This lock can only succeed on another thread if both the normal return and the throw released
  // the section.
  EXPECT_EQ(LockElsewhere(crit).wait_for(5s), std::future_status::ready);
}

TEST(PlayerLocks, MessageKeepsKindAndContent) {
  TMFMsgCont content{};
  content.hr = true;
  const TMFMessage message(TMFMsgType::MFMedia, content);
  EXPECT_EQ(message.Msg(), TMFMsgType::MFMedia);
  EXPECT_TRUE(message.Cnt().hr);
  // Pins the enumerator's numeric value, so reordering the enum fails here.
  EXPECT_EQ(static_cast<int>(TMFMsgType::MFKeyUp), 7);
}

}  // namespace
