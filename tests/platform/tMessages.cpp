/*
 * Checks that TMessageManager calls handlers subscribed to a message class at once, inside
 * SendMessage, skips other classes, stops after Unsubscribe, and lets a handler unsubscribe itself
 * mid-delivery.
 */
#include "uMessages.h"

#include <gtest/gtest.h>

namespace {
struct TPing : TMessageBase {
  int value = 0;
};
struct TPong : TMessageBase {};
}  // namespace

TEST(MessageManager, DeliversSynchronouslyToSubscribersOfTheClassOnly) {
  TMessageManager manager;
  std::vector<int> seen;
  const int id = manager.SubscribeToMessage<TPing>([&](const void*, const TPing& m) { seen.push_back(m.value); });
  TPing ping;
  ping.value = 3;
  manager.SendMessage(nullptr, ping);
  manager.SendMessage(nullptr, TPong{});
  EXPECT_EQ(seen, std::vector<int>{3});
  manager.Unsubscribe(id);
  manager.SendMessage(nullptr, ping);
  EXPECT_EQ(seen.size(), 1u);
}

TEST(MessageManager, ASubscriberMayUnsubscribeWhileHandling) {
  TMessageManager manager;
  int calls = 0;
  int id = 0;
  // id is captured by reference and set before any send, so the handler reads the real id when it
  // runs.
  id = manager.SubscribeToMessage<TPing>([&](const void*, const TPing&) {
    ++calls;
    manager.Unsubscribe(id);
  });
  manager.SendMessage(nullptr, TPing{});
  manager.SendMessage(nullptr, TPing{});
  EXPECT_EQ(calls, 1);
}
