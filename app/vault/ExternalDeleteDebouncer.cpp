/*
 * Gives each path one main-thread task that sleeps through the grace window and then commits,
 * unless a cancel or a newer schedule comes first.
 */
#include "app/vault/ExternalDeleteDebouncer.h"

#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::vault {

ExternalDeleteDebouncer::ExternalDeleteDebouncer(Commit commit, double graceWindowSeconds)
    : graceWindow_(graceWindowSeconds),
      state_(std::make_shared<State>(State{.pending = {}, .commit = std::move(commit)})) {}

ExternalDeleteDebouncer::~ExternalDeleteDebouncer() { cancelAll(); }

void ExternalDeleteDebouncer::schedule(const std::string& path) {
  kf::assertMain();
  // Scheduled at 0 s and again at 20 s with a 30 s window, a path commits once, at 50 s.
  cancel(path);
  const std::weak_ptr<State> weak = state_;
  const double window = graceWindow_;
  state_->pending[path] = kf::spawnMain(weak, [weak, path, window]() -> kf::Task<void> {
    const bool slept = co_await kf::sleepFor(window);
    // A cancelled task must stop before the erase: after a restart, the entry under this path
    // belongs to the newer task.
    if (!slept || kf::isCurrentTaskCancelled()) co_return;
    const auto state = weak.lock();
    if (!state) co_return;
    // Erased before the commit, so an entry the commit schedules for the same path survives.
    state->pending.erase(path);
    // A copy: the commit may schedule or cancel, changing the state it came from.
    const Commit commit = state->commit;
    if (commit) commit(path);
  });
}

void ExternalDeleteDebouncer::cancel(const std::string& path) {
  kf::assertMain();
  const auto found = state_->pending.find(path);
  if (found == state_->pending.end()) return;
  found->second.cancel();
  state_->pending.erase(found);
}

void ExternalDeleteDebouncer::cancelAll() {
  kf::assertMain();
  for (const auto& [path, task] : state_->pending) task.cancel();
  state_->pending.clear();
}

// Already false while the path's own commit runs.
bool ExternalDeleteDebouncer::isPending(const std::string& path) const {
  return state_->pending.contains(path);
}

}  // namespace kestrow::vault
