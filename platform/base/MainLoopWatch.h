#pragma once

#include <chrono>
#include <optional>

#include "platform/base/Log.h"

typedef struct _GSource GSource;

namespace kf {

// While signposts are on, times each turn of the main loop (the GLib default main context):
// from the moment its poll returns to the start of the next turn, which is the time its
// dispatched sources held the thread. Each turn of at least `reportedTurn` is logged at debug
// level as "signpost MainLoopBlocked: <ms> ms (main thread cpu <ms> ms)", the second figure
// being the main thread's own CPU time in that turn (less than the first when a loaded machine
// kept the thread waiting). It adds no wake-ups: its source is never ready and asks for no
// timeout. With signposts off at construction it installs nothing. Main thread only.
class MainLoopWatch {
 public:
  static constexpr std::chrono::milliseconds reportedTurn{8};

  explicit MainLoopWatch(const Logger& log);
  ~MainLoopWatch();
  MainLoopWatch(const MainLoopWatch&) = delete;
  MainLoopWatch& operator=(const MainLoopWatch&) = delete;

  // Called by the watch's source as a turn's poll has returned and as the next turn begins.
  void turnStarted();
  void turnEnded();

 private:
  struct Start {
    std::chrono::steady_clock::time_point wall;
    std::chrono::nanoseconds cpu;
  };

  Logger log_;
  GSource* source_ = nullptr;
  std::optional<Start> turn_;
};

}  // namespace kf
