#include "platform/base/Debouncer.h"

#include <utility>

#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kf {

struct Debouncer::State {
  double delay = 0;
  // The newest timer task; after it has run its action it stays here, finished, until `cancel`
  // or `flush` clears it.
  TaskHandle task;
  AsyncAction pendingAction;
};

Debouncer::Debouncer(double delay) : state_(std::make_shared<State>()) { state_->delay = delay; }

Debouncer::~Debouncer() = default;

void Debouncer::schedule(AsyncAction action) {
  // The quiet period counts from this call, not from the task's start a turn later.
  schedule(std::move(action), mainLoopNow());
}

void Debouncer::schedule(AsyncAction action, int64_t quietSince) {
  assertMain();
  state_->task.cancel();
  state_->pendingAction = action;
  const int64_t deadline = quietSince + mainLoopDuration(state_->delay);
  state_->task = spawnMain(wait(state_, std::move(action), deadline));
}

void Debouncer::cancel() {
  assertMain();
  state_->task.cancel();
  state_->task = {};
  state_->pendingAction = {};
}

Task<void> Debouncer::flush() { return flushState(state_); }

double Debouncer::delay() const { return state_->delay; }

bool Debouncer::hasPendingAction() const { return static_cast<bool>(state_->pendingAction); }

Task<void> Debouncer::wait(std::shared_ptr<State> state, AsyncAction action, int64_t deadline) {
  co_await sleepUntil(deadline);
  if (isCurrentTaskCancelled()) co_return;
  // Cleared before the action starts, so a flush while it runs finds nothing to run again.
  state->pendingAction = {};
  co_await action();
}

Task<void> Debouncer::flushState(std::shared_ptr<State> state) {
  assertMain();
  if (!state->pendingAction) co_return;
  const AsyncAction kept = std::exchange(state->pendingAction, {});
  state->task.cancel();
  state->task = {};
  co_await kept();
}

}  // namespace kf
