/*
 * Decides whether the calling thread is the main one and reports calls made off it. A thread
 * recorded by markMainThread settles the question; until then the answer comes from the kernel's
 * thread id and from ownership of the GLib default context. assertMain builds on that answer and
 * then aborts or logs, as an atomic, process-wide setting selects.
 */
#include "platform/base/MainThread.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/base/Log.h"

namespace kf {
namespace {

std::atomic<bool> mainThreadMarked{false};
std::atomic<std::thread::id> markedMainThread{};

enum class ActionSetting { followBuild, abortProcess, logOncePerCallSite };
std::atomic<ActionSetting> actionSetting{ActionSetting::followBuild};

const Logger& mainThreadLog() {
  static const Logger log("MainThread");
  return log;
}

// On Linux the initial thread's id equals the process id, and no other thread's does.
bool isInitialThread() {
  // Node setters check the thread on every call: ask the kernel once per thread.
  thread_local const bool initial = static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
  return initial;
}

bool shouldAbort() {
  switch (actionSetting.load()) {
    case ActionSetting::abortProcess:
      return true;
    case ActionSetting::logOncePerCallSite:
      return false;
    case ActionSetting::followBuild:
      break;
  }
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

// True the first time a call site reports; a site is its file, line and column.
bool firstReportFrom(const std::source_location& location) {
  static std::mutex mutex;
  // The file name is copied into the key, so sites compare by text and not by pointer.
  static std::set<std::tuple<std::string, uint_least32_t, uint_least32_t>> reported;
  std::lock_guard lock(mutex);
  return reported.emplace(location.file_name(), location.line(), location.column()).second;
}

}  // namespace

void markMainThread() {
  // The id goes in before the flag: a thread that sees the flag through the acquire load in
  // isMainThread then also sees the id, so that second load can be relaxed.
  markedMainThread.store(std::this_thread::get_id());
  mainThreadMarked.store(true);
}

bool isMainThread() {
  if (mainThreadMarked.load(std::memory_order_acquire)) {
    return markedMainThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  return isInitialThread() || g_main_context_is_owner(g_main_context_default());
}

void assertMain(std::source_location location) {
  if (isMainThread()) return;
  const bool abortProcess = shouldAbort();
  // When aborting, the short-circuit skips the site record, so the fault is logged whatever was
  // reported before.
  if (!abortProcess && !firstReportFrom(location)) return;
  mainThreadLog().fault("{} called off the main thread at {}:{}", pub(location.function_name()),
                        pub(location.file_name()), location.line());
  if (abortProcess) std::abort();
}

void overrideOffMainAction(OffMainAction action) {
  actionSetting.store(action == OffMainAction::abortProcess ? ActionSetting::abortProcess
                                                            : ActionSetting::logOncePerCallSite);
}

void resetOffMainAction() { actionSetting.store(ActionSetting::followBuild); }

}  // namespace kf
