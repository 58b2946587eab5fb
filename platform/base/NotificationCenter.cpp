/*
 * Keeps observers in a registry shared between a centre and its tokens, and hands them
 * notifications by name. The centre owns the registry while tokens and forwarded posts hold it
 * weakly, so either may outlive the centre and then finds nothing to act on. A post on the main
 * thread walks the observers at once; one from elsewhere is queued with postToMain and looks the
 * registry up again when it runs.
 */
#include "platform/base/NotificationCenter.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/base/Exec.h"
#include "platform/base/MainThread.h"

namespace kf {

// Observers by name. Touched on the main thread only, so it needs no lock.
struct ObserverToken::Registry {
  struct Entry {
    uint64_t id = 0;
    NotificationCenter::Observer observer;
    bool removed = false;
  };
  // The two maps move together: an id in nameById has its entry in the byName list of that name,
  // and a list that becomes empty is erased.
  std::map<std::string, std::vector<std::shared_ptr<Entry>>, std::less<>> byName;
  std::map<uint64_t, std::string> nameById;
  uint64_t nextId = 1;

  void remove(uint64_t id) {
    const auto name = nameById.find(id);
    if (name == nameById.end()) return;
    auto& entries = byName[name->second];
    std::erase_if(entries, [id](const std::shared_ptr<Entry>& entry) {
      if (entry->id != id) return false;
      entry->removed = true;  // a delivery in progress holds it: skip it there
      return true;
    });
    // This still reads the name through the iterator, so the nameById entry has to go last.
    if (entries.empty()) byName.erase(name->second);
    nameById.erase(name);
  }

  void deliver(const Notification& notification) {
    const auto found = byName.find(notification.name);
    if (found == byName.end()) return;
    // A copy: observers may add or remove observers while they run.
    const std::vector<std::shared_ptr<Entry>> entries = found->second;
    // The copied pointers keep an entry alive even if its observer drops its own token while
    // running. If A and B are listed and A resets B's token, B's flag is set and the loop passes
    // over it.
    for (const auto& entry : entries) {
      if (!entry->removed) entry->observer(notification);
    }
  }
};

ObserverToken::ObserverToken(std::weak_ptr<Registry> registry, uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
  if (this != &other) {
    // The old observer is removed first; once its id is overwritten, no token could remove it.
    reset();
    registry_ = std::move(other.registry_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void ObserverToken::reset() {
  // Registry ids start at 1, so 0 marks a token that is empty, moved from or already reset.
  if (id_ == 0) return;
  if (const auto registry = registry_.lock()) {
    assertMain();
    registry->remove(id_);
  }
  registry_.reset();
  id_ = 0;
}

bool ObserverToken::isActive() const {
  const auto registry = registry_.lock();
  return registry && registry->nameById.contains(id_);
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<ObserverToken::Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::shared() {
  static NotificationCenter& center = *new NotificationCenter;
  return center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Observer observer) {
  assertMain();
  const uint64_t id = registry_->nextId++;
  // The name is copied here because the next statement moves it.
  registry_->nameById.emplace(id, name);
  registry_->byName[std::move(name)].push_back(std::make_shared<ObserverToken::Registry::Entry>(
      ObserverToken::Registry::Entry{.id = id, .observer = std::move(observer), .removed = false}));
  return ObserverToken(registry_, id);
}

void NotificationCenter::post(std::string name, PlistDictionary userInfo) {
  post(Notification{.name = std::move(name), .userInfo = std::move(userInfo)});
}

void NotificationCenter::post(Notification notification) {
  if (isMainThread()) {
    // Held for the delivery: an observer may destroy the centre.
    const auto registry = registry_;
    registry->deliver(notification);
    return;
  }
  postToMain([weak = std::weak_ptr(registry_), notification = std::move(notification)] {
    if (const auto registry = weak.lock()) registry->deliver(notification);
  });
}

}  // namespace kf
