#include "platform/base/MainLoopWatch.h"

#include <ctime>
#include <limits>

#include <glib.h>

namespace kf {
namespace {

std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct WatchSource {
  GSource source;
  MainLoopWatch* watch;
};

MainLoopWatch& watchOf(GSource* source) { return *reinterpret_cast<WatchSource*>(source)->watch; }

// A turn runs prepare, poll, check, dispatch. The source has the highest priority, so GLib
// prepares and checks it before any other: its prepare closes the previous turn, its check
// opens this one. Never ready, it is never dispatched.
gboolean prepareWatch(GSource* source, gint* timeout) {
  *timeout = -1;
  watchOf(source).turnEnded();
  return FALSE;
}

gboolean checkWatch(GSource* source) {
  watchOf(source).turnStarted();
  return FALSE;
}

gboolean dispatchWatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

GSourceFuncs watchSourceFuncs = {
    .prepare = prepareWatch,
    .check = checkWatch,
    .dispatch = dispatchWatch,
    .finalize = nullptr,
    .closure_callback = nullptr,
    .closure_marshal = nullptr,
};

}  // namespace

MainLoopWatch::MainLoopWatch(const Logger& log) : log_(log) {
  if (!Signpost::isEnabled()) return;
  source_ = g_source_new(&watchSourceFuncs, sizeof(WatchSource));
  reinterpret_cast<WatchSource*>(source_)->watch = this;
  g_source_set_name(source_, "kf::MainLoopWatch");
  g_source_set_priority(source_, std::numeric_limits<int>::min());
  g_source_attach(source_, g_main_context_default());
}

MainLoopWatch::~MainLoopWatch() {
  if (source_ == nullptr) return;
  g_source_destroy(source_);
  g_source_unref(source_);
}

void MainLoopWatch::turnStarted() {
  turn_ = Start{.wall = std::chrono::steady_clock::now(), .cpu = threadCpuTime()};
}

void MainLoopWatch::turnEnded() {
  if (!turn_) return;
  const auto took = std::chrono::steady_clock::now() - turn_->wall;
  if (took >= reportedTurn)
    log_.debug("signpost MainLoopBlocked: {} (main thread cpu {})",
               std::chrono::duration_cast<std::chrono::nanoseconds>(took),
               threadCpuTime() - turn_->cpu);
  turn_.reset();
}

}  // namespace kf
