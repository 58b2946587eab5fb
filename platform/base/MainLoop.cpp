#include "platform/base/MainLoop.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kf {
namespace {

std::atomic<bool> fakeActive{false};
std::atomic<int64_t> fakeNow{0};

const Logger& loopLog() {
  static const Logger log("MainLoop");
  return log;
}

// Enough turns for any test; a task that yields forever stops being turned here.
constexpr int maxSettleTurns = 100000;

// Every MainTimer's job, ordered by (deadline, id), behind one GSource on the default context.
// The source waits on a timerfd of CLOCK_BOOTTIME armed at the earliest deadline: GLib's own
// timeouts follow CLOCK_MONOTONIC, which stops during suspend, so a long wait would end late by
// however long the machine slept.
class TimerRegistry {
 public:
  uint64_t add(int64_t deadline, std::function<void()> job) {
    ensureSource();
    const uint64_t id = nextId_++;
    timers_.emplace(Key{deadline, id}, std::move(job));
    deadlines_.emplace(id, deadline);
    return id;
  }

  void cancel(uint64_t id) {
    const auto found = deadlines_.find(id);
    if (found == deadlines_.end()) return;
    // Extract before destroying: the job's destructor may cancel other timers.
    auto node = timers_.extract(Key{found->second, id});
    deadlines_.erase(found);
  }

  [[nodiscard]] bool isPending(uint64_t id) const { return deadlines_.contains(id); }

  [[nodiscard]] std::optional<int64_t> earliest() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.deadline;
  }

  // Runs the timers due now that existed when the turn began, in order. A job may cancel a later
  // one, make new ones (they wait for a later turn) or turn the loop itself.
  void fireDue() {
    const int64_t now = mainLoopNow();
    std::vector<uint64_t> due;
    for (const auto& [key, job] : timers_) {
      if (key.deadline > now) break;
      due.push_back(key.id);
    }
    for (const uint64_t id : due) {
      const auto found = deadlines_.find(id);
      if (found == deadlines_.end()) continue;
      auto node = timers_.extract(Key{found->second, id});
      deadlines_.erase(found);
      run(node.mapped());
    }
  }

  // Drops every waiting job unrun.
  void dropAll() {
    while (!timers_.empty()) {
      auto dropped = std::exchange(timers_, {});
      deadlines_.clear();
      dropped.clear();  // may cancel or even add timers, hence the loop
    }
  }

  gboolean prepare(gint* timeout) {
    *timeout = -1;
    const auto next = earliest();
    if (!next) return FALSE;
    if (*next <= mainLoopNow()) {
      *timeout = 0;
      return TRUE;
    }
    if (!fakeActive.load()) arm(*next);
    return FALSE;
  }

  gboolean check() {
    if (fdTag_ != nullptr && (g_source_query_unix_fd(source_, fdTag_) & G_IO_IN) != 0) {
      uint64_t expirations = 0;
      if (::read(timerFd_, &expirations, sizeof expirations) < 0) {
        // Nothing to read: another turn consumed the expiry first.
      }
      armedAt_ = std::numeric_limits<int64_t>::min();
    }
    const auto next = earliest();
    return next && *next <= mainLoopNow() ? TRUE : FALSE;
  }

 private:
  struct Key {
    int64_t deadline = 0;
    uint64_t id = 0;
    auto operator<=>(const Key&) const = default;
  };

  static void run(const std::function<void()>& job) {
    try {
      job();
    } catch (const std::exception& error) {
      loopLog().fault("timer job threw: {}", error.what());
    } catch (...) {
      loopLog().fault("timer job threw");
    }
  }

  void arm(int64_t deadline) {
    if (timerFd_ < 0 || armedAt_ == deadline) return;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
    if (timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0) armedAt_ = deadline;
  }

  void ensureSource();

  std::map<Key, std::function<void()>> timers_;
  std::unordered_map<uint64_t, int64_t> deadlines_;
  uint64_t nextId_ = 1;
  GSource* source_ = nullptr;
  int timerFd_ = -1;
  gpointer fdTag_ = nullptr;
  int64_t armedAt_ = std::numeric_limits<int64_t>::min();
};

// Lives for the whole process: timers may still wait at exit.
TimerRegistry& timerRegistry() {
  static TimerRegistry& instance = *new TimerRegistry;
  return instance;
}

gboolean prepareTimers(GSource*, gint* timeout) { return timerRegistry().prepare(timeout); }
gboolean checkTimers(GSource*) { return timerRegistry().check(); }
gboolean dispatchTimers(GSource*, GSourceFunc, gpointer) {
  timerRegistry().fireDue();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs timerSourceFuncs = {
    .prepare = prepareTimers,
    .check = checkTimers,
    .dispatch = dispatchTimers,
    .finalize = nullptr,
    .closure_callback = nullptr,
    .closure_marshal = nullptr,
};

void TimerRegistry::ensureSource() {
  if (source_ != nullptr) return;
  source_ = g_source_new(&timerSourceFuncs, sizeof(GSource));
  g_source_set_name(source_, "kf::MainTimer");
  // A job may wait in the loop (turnMainLoopUntil) for a timer of its own.
  g_source_set_can_recurse(source_, TRUE);
  timerFd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd_ >= 0) {
    fdTag_ = g_source_add_unix_fd(source_, timerFd_, G_IO_IN);
  } else {
    loopLog().fault("timerfd_create failed; main-loop timers only fire when the loop wakes");
  }
  g_source_attach(source_, g_main_context_default());
}

// Moves fake time towards `target`, stopping at each deadline on the way and settling there;
// stops early, after a settle, once `stop` holds.
void advanceFake(int64_t target, const std::function<bool()>* stop) {
  FakeMainLoopClock::settle();
  for (int step = 0; step < maxSettleTurns; ++step) {
    if (stop != nullptr && (*stop)()) return;
    const auto next = timerRegistry().earliest();
    if (!next || *next > target) break;
    if (*next > fakeNow.load()) fakeNow.store(*next);
    FakeMainLoopClock::settle();
  }
  if (stop != nullptr && (*stop)()) return;
  if (target > fakeNow.load()) fakeNow.store(target);
  FakeMainLoopClock::settle();
}

}  // namespace

int64_t mainLoopNow() {
  if (fakeActive.load()) return fakeNow.load();
  return continuousNanoseconds();
}

int64_t mainLoopDuration(double seconds) {
  if (!(seconds > 0)) return 0;
  constexpr double limit = static_cast<double>(std::numeric_limits<int64_t>::max() / 4);
  return static_cast<int64_t>(std::llround(std::min(seconds * 1e9, limit)));
}

MainTimer::MainTimer(int64_t deadline, std::function<void()> job) {
  assertMain();
  id_ = timerRegistry().add(deadline, std::move(job));
}

MainTimer::MainTimer(MainTimer&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

MainTimer& MainTimer::operator=(MainTimer&& other) noexcept {
  if (this != &other) {
    cancel();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void MainTimer::cancel() {
  if (id_ == 0) return;
  timerRegistry().cancel(std::exchange(id_, 0));
}

bool MainTimer::isPending() const { return id_ != 0 && timerRegistry().isPending(id_); }

FakeMainLoopClock::FakeMainLoopClock() {
  assertMain();
  assert(!fakeActive.load() && "one FakeMainLoopClock at a time");
  timerRegistry().dropAll();
  fakeNow.store(0);
  fakeActive.store(true);
}

FakeMainLoopClock::~FakeMainLoopClock() {
  settle();
  timerRegistry().dropAll();
  fakeActive.store(false);
}

int64_t FakeMainLoopClock::now() const { return fakeNow.load(); }

double FakeMainLoopClock::elapsed() const { return static_cast<double>(fakeNow.load()) / 1e9; }

void FakeMainLoopClock::advance(double seconds) {
  advanceFake(fakeNow.load() + mainLoopDuration(seconds), nullptr);
}

bool FakeMainLoopClock::turn() { return g_main_context_iteration(nullptr, FALSE) != FALSE; }

void FakeMainLoopClock::settle() {
  for (int turns = 0; turns < maxSettleTurns && turn(); ++turns) {
  }
}

bool turnMainLoopUntil(const std::function<bool()>& isDone, double budget, double wait) {
  assertMain();
  const int64_t deadline = mainLoopNow() + mainLoopDuration(budget);
  const int64_t step = std::max<int64_t>(1, mainLoopDuration(wait));
  for (;;) {
    if (isDone()) return true;
    const int64_t now = mainLoopNow();
    if (now >= deadline) return false;
    const int64_t until = std::min(now + step, deadline);
    if (fakeActive.load()) {
      advanceFake(until, &isDone);
      continue;
    }
    bool woke = false;
    const MainTimer timer(until, [&woke] { woke = true; });
    while (!woke && !isDone()) g_main_context_iteration(nullptr, TRUE);
  }
}

}  // namespace kf
