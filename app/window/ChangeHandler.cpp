#include "app/window/ChangeHandler.h"

#include "platform/base/Exec.h"
#include "platform/base/MainThread.h"

namespace kestrow::window {

ChangeHandlerGroup::ChangeHandlerGroup() : state_(std::make_shared<State>()) {}

ChangeHandlerGroup::~ChangeHandlerGroup() = default;

bool ChangeHandlerGroup::hasPending() const { return state_->isScheduled; }

void ChangeHandlerGroup::markPending(Entry& entry) {
  kf::assertMain();
  entry.isPending = true;
  if (state_->isScheduled) return;
  state_->isScheduled = true;
  kf::postToMain([weak = std::weak_ptr<State>(state_), this] {
    if (weak.expired()) return;
    runPending();
  });
}

void ChangeHandlerGroup::runPending() {
  kf::assertMain();
  state_->isScheduled = false;
  // A handler may change another watched value: an entry further down still runs in this pass
  // (table order), one already passed asks for the next turn. A copy: a handler may add or
  // drop handlers while the pass runs.
  const auto entries = state_->entries;
  for (const auto& entry : entries) {
    if (!entry->isPending) continue;
    entry->isPending = false;
    if (entry->runIfChanged) entry->runIfChanged();
  }
  std::erase_if(state_->entries, [](const auto& entry) { return !entry->runIfChanged; });
}

}  // namespace kestrow::window
