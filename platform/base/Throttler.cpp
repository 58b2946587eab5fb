#include "platform/base/Throttler.h"

#include <utility>

#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace kf {

struct Throttler::State {
  double interval = 0;
  ThrottledStart start = ThrottledStart::afterInterval;
  // The loop's interval is over and its pending action waits for the next submission.
  bool awaitsSubmission = false;
  // When the pending action was submitted (mainLoopNow's time).
  int64_t pendingSince = 0;
  TaskHandle task;
  AsyncAction pendingAction;
  // Which loop `task` is. A loop stopped by `flush` ends later, when it wakes; by then a newer
  // loop may have started, and the old one must not clear the newer one's handle (that would
  // let the next submission start a second loop beside it).
  uint64_t generation = 0;

  void endLoop(uint64_t loop) {
    if (generation == loop) task = {};
  }
};

Throttler::Throttler(double interval, ThrottledStart start) : state_(std::make_shared<State>()) {
  state_->interval = interval;
  state_->start = start;
}

Throttler::~Throttler() {
  // The loop would find the throttler gone when it wakes; cancelling ends its sleep now.
  state_->task.cancel();
}

void Throttler::submit(AsyncAction action) {
  assertMain();
  state_->pendingAction = std::move(action);
  state_->pendingSince = mainLoopNow();
  if (state_->task && state_->awaitsSubmission) {
    // The waiting loop ends when it wakes; a new one runs this action on the next turn.
    state_->awaitsSubmission = false;
    state_->task.cancel();
    state_->task = {};
  }
  if (state_->task) return;
  const uint64_t generation = ++state_->generation;
  state_->task = spawnMain(loop(state_, generation, state_->interval));
}

Task<void> Throttler::flush() { return flushState(state_); }

double Throttler::interval() const { return state_->interval; }

bool Throttler::isRunning() const { return static_cast<bool>(state_->task); }

bool Throttler::hasPendingAction() const { return static_cast<bool>(state_->pendingAction); }

Task<void> Throttler::loop(std::weak_ptr<State> weak, uint64_t generation, double interval) {
  for (;;) {
    {
      const std::shared_ptr<State> state = weak.lock();
      if (!state) co_return;
      const AsyncAction action = std::exchange(state->pendingAction, {});
      if (!action) {
        state->endLoop(generation);
        co_return;
      }
      // The throttler stays alive while its action runs.
      co_await action();
    }
    if (!co_await sleptThrough(weak, generation, interval)) co_return;
    double wait = 0;
    {
      const std::shared_ptr<State> state = weak.lock();
      if (!state) co_return;
      if (state->start != ThrottledStart::withNextSubmission || !state->pendingAction) continue;
      wait = interval - static_cast<double>(mainLoopNow() - state->pendingSince) / 1e9;
      if (wait <= 0) continue;
      // A submission meanwhile stops this loop and starts its action on the next turn.
      state->awaitsSubmission = true;
    }
    if (!co_await sleptThrough(weak, generation, wait)) co_return;
    if (const std::shared_ptr<State> state = weak.lock()) state->awaitsSubmission = false;
  }
}

Task<bool> Throttler::sleptThrough(std::weak_ptr<State> weak, uint64_t generation, double seconds) {
  co_await sleepFor(seconds);
  const std::shared_ptr<State> state = weak.lock();
  if (!state) co_return false;
  if (isCurrentTaskCancelled()) {
    state->endLoop(generation);
    co_return false;
  }
  co_return true;
}

Task<void> Throttler::flushState(std::shared_ptr<State> state) {
  assertMain();
  const AsyncAction taken = std::exchange(state->pendingAction, {});
  state->awaitsSubmission = false;
  state->task.cancel();
  state->task = {};
  if (taken) co_await taken();
}

}  // namespace kf
