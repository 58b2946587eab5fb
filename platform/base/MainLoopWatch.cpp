#include "platform/base/MainLoopWatch.h"

#include <ctime>

#include <glib.h>

namespace kf {
namespace {

std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

MainLoopWatch::MainLoopWatch(const Logger& log) : log_(log) {
  if (!Signpost::isEnabled()) return;
  lastTurn_ = std::chrono::steady_clock::now();
  lastCpu_ = threadCpuTime();
  source_ = g_timeout_add_full(G_PRIORITY_HIGH, static_cast<guint>(watchInterval.count()),
                               &MainLoopWatch::onTick, this, nullptr);
}

MainLoopWatch::~MainLoopWatch() {
  if (source_ != 0) g_source_remove(source_);
}

int MainLoopWatch::onTick(void* watch) {
  static_cast<MainLoopWatch*>(watch)->tick();
  return G_SOURCE_CONTINUE;
}

void MainLoopWatch::tick() {
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::nanoseconds cpu = threadCpuTime();
  // The timer's next deadline is counted from its previous turn.
  const auto late = now - lastTurn_ - watchInterval;
  if (late >= reportedBlock)
    log_.debug("signpost MainLoopBlocked: {} (main thread cpu {})",
               std::chrono::duration_cast<std::chrono::nanoseconds>(late), cpu - lastCpu_);
  lastTurn_ = now;
  lastCpu_ = cpu;
}

}  // namespace kf
