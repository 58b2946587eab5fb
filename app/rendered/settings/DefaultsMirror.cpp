/*
 * Turns bursts of store changes into single reloads: the first change posts a task to the main
 * loop and later ones see the flag and return. The task holds only a weak reference to the shared
 * state, so it may outlive the mirror.
 */
#include "app/rendered/settings/DefaultsMirror.h"

#include <string>
#include <utility>

#include "platform/base/Defaults.h"
#include "platform/base/Exec.h"

namespace kestrow::rendered {

DefaultsMirror::DefaultsMirror(kf::Defaults& store, std::function<void()> reload)
    : store_(store), pending_(std::make_shared<Pending>(Pending{.reload = std::move(reload)})) {
  connection_ = store_.changed.connect([this](const std::string&) { schedule(); });
}

DefaultsMirror::~DefaultsMirror() { connection_.disconnect(); }

void DefaultsMirror::schedule() {
  if (pending_->isScheduled) return;
  pending_->isScheduled = true;
  kf::postToMain([weak = std::weak_ptr<Pending>(pending_)] {
    const std::shared_ptr<Pending> pending = weak.lock();
    if (!pending) return;
    // Cleared before the reload runs, so a store change made during the reload schedules another
    // one instead of being dropped.
    pending->isScheduled = false;
    pending->reload();
  });
}

}  // namespace kestrow::rendered
