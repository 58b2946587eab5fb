#pragma once

#include <memory>

#include "platform/base/Task.h"

namespace kf {

// Coalesces work by time on the main thread: each `schedule` replaces the waiting action and
// restarts the quiet period; only the latest action runs, `delay` seconds after the last
// `schedule`, on the main loop's continuous clock.
//
// The waiting task holds the debouncer's state strongly: an owner that lets go of its debouncer
// does not cancel a waiting action, which still runs when the delay ends. Actions therefore refer
// to their owner weakly and do nothing when it is gone. Destroying the debouncer cancels nothing.
// Main thread only.
class Debouncer {
 public:
  // `delay` in seconds, fixed for the debouncer's life (0.2, 1.0 and 1.5 are usual).
  explicit Debouncer(double delay);
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Replaces the waiting action, dropping the old one unrun, and restarts the quiet period from
  // now. Returns at once: even with a delay of 0 the action runs on a later turn. Called from
  // inside a running action, it cancels that action's task (the action goes on; its own sleeps
  // end early) and starts a fresh wait.
  void schedule(AsyncAction action);
  // As `schedule`, with the quiet period counted from `quietSince` (a main-loop time, as
  // `mainLoopNow`), not from now: work that takes up a change late still has its action run
  // `delay` seconds after the change itself, or on the next turn when that time has passed.
  void schedule(AsyncAction action, int64_t quietSince);
  // Drops the waiting action and stops the wait.
  void cancel();
  // Runs the waiting action now, in the awaiting task, and ends when it has finished; the timer
  // will not run it again. With nothing waiting (also while an action already runs) it ends at
  // once.
  [[nodiscard]] Task<void> flush();

  [[nodiscard]] double delay() const;
  // Whether an action waits (it has not started yet).
  [[nodiscard]] bool hasPendingAction() const;

 private:
  struct State;
  static Task<void> wait(std::shared_ptr<State> state, AsyncAction action, int64_t deadline);
  static Task<void> flushState(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace kf
