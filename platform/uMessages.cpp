/*
 * Subscriptions are kept in a vector in the order they were made. Messages are matched by their
 * exact dynamic type, so a subscriber to a base class gets no derived messages.
 */
#include "uMessages.h"

#include <algorithm>

TMessageManager& TMessageManager::DefaultManager() {
  static TMessageManager manager;
  return manager;
}

int TMessageManager::Subscribe(std::type_index type, Listener listener) {
  const int id = FNextId++;
  FSubscriptions.push_back({id, type, std::move(listener)});
  return id;
}

void TMessageManager::Unsubscribe(int id) {
  // An id that is not subscribed is ignored.
  std::erase_if(FSubscriptions, [id](const Subscription& s) { return s.id == id; });
}

void TMessageManager::SendMessage(const void* sender, const TMessageBase& message) {
  // Subscribers may (un)subscribe while handling: deliver to a snapshot.
  const std::type_index type = typeid(message);
  // A listener that unsubscribes during delivery still gets this message from the copy.
  const auto subscriptions = FSubscriptions;
  for (const Subscription& s : subscriptions)
    if (s.type == type) s.listener(sender, message);
}
