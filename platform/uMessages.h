#pragma once
// A small synchronous publish/subscribe, standing in for the framework's
// message manager. GUI thread only: subscribers run inside SendMessage.

#include <functional>
#include <typeindex>
#include <vector>

class TMessageBase {
 public:
  virtual ~TMessageBase() = default;
};

class TMessageManager {
 public:
  using Listener = std::function<void(const void* sender, const TMessageBase& message)>;

  static TMessageManager& DefaultManager();

  // Subscribes to messages of exactly the class T; returns the id to unsubscribe with.
  template <class T>
  int SubscribeToMessage(std::function<void(const void* sender, const T& message)> listener) {
    return Subscribe(typeid(T), [listener = std::move(listener)](const void* sender, const TMessageBase& message) {
      listener(sender, static_cast<const T&>(message));
    });
  }
  int Subscribe(std::type_index type, Listener listener);
  void Unsubscribe(int id);

  // Delivers to every subscriber of the message's own class, in subscription order.
  void SendMessage(const void* sender, const TMessageBase& message);

 private:
  struct Subscription {
    int id;
    std::type_index type;
    Listener listener;
  };
  std::vector<Subscription> FSubscriptions;
  int FNextId = 1;
};
