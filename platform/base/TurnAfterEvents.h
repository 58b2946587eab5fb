#pragma once

#include <coroutine>
#include <functional>

#include "platform/base/Task.h"

// A turn of the main loop that comes after the web views' messages.
namespace kf {

// Runs `job` on the main thread after what postToMain queued and after the messages of the web
// views' processes (a page's loading and its answers wait on the main loop), but before the next
// frame is laid out and drawn. postToMain's jobs come before those messages, so a long piece of
// main-thread work done in steps of nextTurn holds them up until it ends. Thread-safe.
void postToMainAfterEvents(std::function<void()> job);

// Awaitable: like nextTurn, but the coroutine goes on through postToMainAfterEvents. For a step
// of long work that should not hold up a page loading beside it.
class [[nodiscard]] NextTurnAfterEvents {
 public:
  bool await_ready() const noexcept { return false; }
  template <detail::InTask Promise>
  void await_suspend(std::coroutine_handle<Promise> suspended) const {
    resume(suspended.promise().job, suspended);
  }
  void await_resume() const noexcept {}

 private:
  static void resume(detail::TaskJob* job, std::coroutine_handle<> suspended);
};
[[nodiscard]] inline NextTurnAfterEvents nextTurnAfterEvents() { return {}; }

}  // namespace kf
