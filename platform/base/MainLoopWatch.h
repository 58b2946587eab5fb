#pragma once

#include <chrono>

#include "platform/base/Log.h"

namespace kf {

// While signposts are on, watches how long the main loop (the GLib default main context) is kept
// from turning: a timer at high priority every `watchInterval`, whose lateness is how long the
// loop was busy (or the main thread starved by a loaded machine) past the timer's deadline. Each
// lateness of at least `reportedBlock` is logged at debug level as "signpost MainLoopBlocked:
// <ms> ms (main thread cpu <ms> ms)", the second figure being the main thread's own CPU time
// since the timer's previous turn. With signposts off at construction it installs nothing and
// costs nothing. Main thread only.
class MainLoopWatch {
 public:
  static constexpr std::chrono::milliseconds watchInterval{5};
  static constexpr std::chrono::milliseconds reportedBlock{8};

  explicit MainLoopWatch(const Logger& log);
  ~MainLoopWatch();
  MainLoopWatch(const MainLoopWatch&) = delete;
  MainLoopWatch& operator=(const MainLoopWatch&) = delete;

 private:
  static int onTick(void* watch);
  void tick();

  Logger log_;
  unsigned source_ = 0;
  std::chrono::steady_clock::time_point lastTurn_;
  std::chrono::nanoseconds lastCpu_{0};
};

}  // namespace kf
