#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/PlistValue.h"

namespace kf {

// A named notification with its user info (plain values: texts, numbers, flags, lists).
struct Notification {
  std::string name;
  PlistDictionary userInfo;

  bool operator==(const Notification&) const = default;
};

// Keeps an observer registered while it lives; dropping or resetting it removes the observer,
// also in the middle of a delivery (it is not called after that). Move-only. Main thread.
class ObserverToken {
 public:
  ObserverToken() = default;
  ObserverToken(ObserverToken&& other) noexcept;
  ObserverToken& operator=(ObserverToken&& other) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;
  ~ObserverToken() { reset(); }

  void reset();
  [[nodiscard]] bool isActive() const;

 private:
  friend class NotificationCenter;
  struct Registry;
  ObserverToken(std::weak_ptr<Registry> registry, uint64_t id);

  std::weak_ptr<Registry> registry_;
  uint64_t id_ = 0;
};

// Process-wide named notifications between parts that do not know each other. Observers run on
// the main thread: a post on the main thread delivers synchronously, before `post` returns; a
// post from another thread is forwarded to a later turn of the main thread, so observers never
// run off it.
class NotificationCenter {
 public:
  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The application's centre; never destroyed.
  static NotificationCenter& shared();

  using Observer = std::function<void(const Notification&)>;

  // Calls `observer` with every notification named `name` until the token is dropped. Observers
  // of one name run in the order they were added; one added during a delivery first hears the
  // next notification. Main thread.
  [[nodiscard]] ObserverToken addObserver(std::string name, Observer observer);

  // Delivers a notification to the observers of `name`. Any thread. A forwarded post to a centre
  // destroyed meanwhile is dropped.
  void post(std::string name, PlistDictionary userInfo = {});
  void post(Notification notification);

 private:
  std::shared_ptr<ObserverToken::Registry> registry_;
};

}  // namespace kf
