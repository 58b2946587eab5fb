#pragma once

#include <cstdint>
#include <functional>

// Time on the main loop (the GLib default main context): what delayed work waits on, a fake of
// it for tests, and a bounded wait that keeps the loop turning.
namespace kf {

// The main loop's time in nanoseconds. In the application it is continuous time: monotonic and
// counting while the machine sleeps (CLOCK_BOOTTIME), so a wait of ten minutes ends ten minutes
// of wall time later even across a suspend. While a FakeMainLoopClock lives, its time. Any
// thread.
[[nodiscard]] int64_t mainLoopNow();

// Seconds as main-loop nanoseconds (rounded; negative and NaN count as 0).
[[nodiscard]] int64_t mainLoopDuration(double seconds);

// A one-shot timer: `job` runs on the main thread, on the first turn of the main loop at or after
// `deadline` (mainLoopNow's time base), never inside the constructor. Timers due on one turn run
// in deadline order, then in the order they were made; a timer made while others run waits for
// a later turn. Cancelling or destroying the timer before it fires drops the job unrun. Main
// thread only.
class MainTimer {
 public:
  MainTimer() = default;
  MainTimer(int64_t deadline, std::function<void()> job);
  ~MainTimer() { cancel(); }
  MainTimer(MainTimer&& other) noexcept;
  MainTimer& operator=(MainTimer&& other) noexcept;
  MainTimer(const MainTimer&) = delete;
  MainTimer& operator=(const MainTimer&) = delete;

  void cancel();
  // True until the job has started or the timer was cancelled.
  [[nodiscard]] bool isPending() const;

 private:
  uint64_t id_ = 0;
};

// For tests: while it lives, main-loop time stands still at its own value (starting at 0) and
// moves only when told, so timed behaviour is checked on the real main loop without waiting.
// Installing or removing it drops every timer still waiting (their deadlines belong to the other
// time base); the destructor first turns the loop until nothing is ready. One at a time; main
// thread only.
class FakeMainLoopClock {
 public:
  FakeMainLoopClock();
  ~FakeMainLoopClock();
  FakeMainLoopClock(const FakeMainLoopClock&) = delete;
  FakeMainLoopClock& operator=(const FakeMainLoopClock&) = delete;

  [[nodiscard]] int64_t now() const;
  // Fake time so far, in seconds.
  [[nodiscard]] double elapsed() const;

  // Moves time forward by `seconds` as the real loop would live through it: the clock stops at
  // each timer deadline on the way, in order, and the loop turns until nothing is ready before
  // it moves on; at the end it turns again at the target time.
  void advance(double seconds);

  // One turn of the main loop, without blocking: dispatches what is ready now. Returns whether
  // anything ran.
  static bool turn();
  // Turns the loop until nothing is ready (at most a generous number of turns, so a task that
  // yields forever cannot hang a test).
  static void settle();
};

// Turns the main loop until `isDone()` holds or `budget` seconds of main-loop time have passed,
// blocking at most `wait` seconds at a time so the budget is checked between turns. Returns
// whether `isDone()` held; it is tested before the first turn and after each one. For a caller on
// the main thread that must wait for work of the main thread itself, such as the flush of
// pending changes at quit. Under a FakeMainLoopClock each wait advances the fake time instead of
// blocking, so the budget passes without real waiting. Main thread only.
[[nodiscard]] bool turnMainLoopUntil(const std::function<bool()>& isDone, double budget,
                                     double wait = 0.01);

}  // namespace kf
