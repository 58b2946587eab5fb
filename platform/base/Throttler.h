#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/Task.h"

namespace kf {

// When an action submitted while the loop waits runs, once its interval is over.
enum class ThrottledStart {
  // At once.
  afterInterval,
  // With the next submission, or once no other came for an interval since it was submitted.
  // During a steady burst each action then starts on the turn after a submission, as far from
  // the next one as the burst allows: the editor's resync, whose off-main resolve is thrown
  // away when the text changes while it runs.
  withNextSubmission,
};

// Runs the latest submitted action at most once per `interval` on the main thread: the first
// action of a burst runs on the next turn, later ones are coalesced and the newest runs after
// each interval (as `start` says); the loop ends one interval after the last action it ran.
//
// The loop holds the throttler weakly: once the throttler is destroyed it runs nothing more (an
// action already running finishes). Main thread only.
class Throttler {
 public:
  // `interval` in seconds (0.15 for the editor's re-sync).
  explicit Throttler(double interval, ThrottledStart start = ThrottledStart::afterInterval);
  ~Throttler();
  Throttler(const Throttler&) = delete;
  Throttler& operator=(const Throttler&) = delete;

  // Makes `action` the one to run next, replacing one not yet run, and starts the loop when it
  // is idle. Returns at once; the action never runs inside the call.
  void submit(AsyncAction action);
  // Stops the loop and runs the pending action, if any, in the awaiting task; ends when it has
  // finished. Leaves the throttler idle.
  [[nodiscard]] Task<void> flush();

  [[nodiscard]] double interval() const;
  // Whether the loop runs (it ends by itself one interval after the last submission).
  [[nodiscard]] bool isRunning() const;
  [[nodiscard]] bool hasPendingAction() const;

 private:
  struct State;
  static Task<void> loop(std::weak_ptr<State> weak, uint64_t generation, double interval);
  // Sleeps `seconds`; false when the loop must end (the throttler gone, or the loop stopped).
  static Task<bool> sleptThrough(std::weak_ptr<State> weak, uint64_t generation, double seconds);
  static Task<void> flushState(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace kf
