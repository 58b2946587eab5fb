#include "platform/base/Exec.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include <glib.h>
#include <pthread.h>

#include "platform/base/Log.h"
#include "platform/base/PostToMainAt.h"
#include "platform/base/ThreadAllocatorCache.h"

namespace kf {
namespace {

const Logger& execLog() {
  static const Logger log("Executor");
  return log;
}

// Our code throws nothing, but a job escaping with an exception must not end the worker or,
// on the main context, the application.
void runGuarded(const std::function<void()>& job, std::string_view where) {
  try {
    job();
  } catch (const std::exception& error) {
    execLog().fault("job on {} threw: {}", pub(where), error.what());
  } catch (...) {
    execLog().fault("job on {} threw", pub(where));
  }
}

// How long a worker waits for its next job before it hands back its allocator cache: long enough
// that the jobs of a burst of keys keep it, short against the time a note stays open.
constexpr std::chrono::seconds idleBeforeCacheRelease{1};

// Waits under `lock` until `ready`. A worker that ran a job since its last release
// (`holdsCache`) and then finds none for `idleBeforeCacheRelease` releases its allocator cache,
// outside the lock, and waits on.
template <typename Ready>
void waitReleasingCacheWhenIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                const Ready& ready, bool& holdsCache) {
  if (holdsCache && !wake.wait_for(lock, idleBeforeCacheRelease, ready)) {
    lock.unlock();
    releaseThreadAllocatorCache();
    holdsCache = false;
    lock.lock();
  }
  wake.wait(lock, ready);
}

}  // namespace

Executor::Executor(size_t threadCount) {
  if (threadCount == 0) threadCount = std::max(2u, std::thread::hardware_concurrency());
  workers_.reserve(threadCount);
  for (size_t i = 0; i < threadCount; ++i) workers_.emplace_back([this] { work(); });
}

Executor::~Executor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

Executor& Executor::shared() {
  static Executor& instance = *std::make_unique<Executor>().release();
  return instance;
}

void Executor::submit(TaskPriority priority, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    (priority == TaskPriority::userInitiated ? userInitiated_ : utility_).push_back(std::move(job));
  }
  wake_.notify_one();
}

void Executor::work() {
  bool holdsCache = false;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [this] {
        return stopping_ || !userInitiated_.empty() || !utility_.empty();
      };
      waitReleasingCacheWhenIdle(lock, wake_, ready, holdsCache);
      auto& queue = !userInitiated_.empty() ? userInitiated_ : utility_;
      if (queue.empty()) return;  // stopping and drained
      job = std::move(queue.front());
      queue.pop_front();
    }
    runGuarded(job, "the executor");
    // What the job's captures free goes to the cache too.
    job = nullptr;
    holdsCache = true;
  }
}

struct SerialQueue::State {
  explicit State(std::string label) : label(std::move(label)) {}

  const std::string label;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
};

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>(std::move(label))) {
  thread_ = std::thread([state = state_] { work(state); });
  // Thread names are limited to 15 bytes; the end of a reverse-DNS label says the most.
  const std::string& full = state_->label;
  const std::string name = full.size() > 15 ? full.substr(full.size() - 15) : full;
  pthread_setname_np(thread_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_one();
  // A job that drops the last reference to its own queue cannot join itself; the thread keeps
  // the state alive until it has drained the jobs.
  if (isCurrent()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void SerialQueue::submit(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
  }
  state_->wake.notify_one();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::work(const std::shared_ptr<State>& state) {
  bool holdsCache = false;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(state->mutex);
      waitReleasingCacheWhenIdle(
          lock, state->wake, [&state] { return state->stopping || !state->jobs.empty(); },
          holdsCache);
      if (state->jobs.empty()) return;
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
    }
    runGuarded(job, state->label);
    job = nullptr;
    holdsCache = true;
  }
}

namespace {

gboolean runPosted(gpointer data) {
  runGuarded(*static_cast<std::function<void()>*>(data), "the main thread");
  return G_SOURCE_REMOVE;
}

void destroyPosted(gpointer data) {
  std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
}

}  // namespace

namespace detail {

void postToMainAt(int priority, std::function<void()> job) {
  // An idle source rather than g_main_context_invoke: invoke runs the job at once when the
  // caller owns (or can acquire) the default context, which would run a worker's job on the
  // worker and a main-thread post out of order.
  auto owned = std::make_unique<std::function<void()>>(std::move(job));
  g_idle_add_full(priority, runPosted, owned.release(), destroyPosted);
}

}  // namespace detail

void postToMain(std::function<void()> job) {
  detail::postToMainAt(G_PRIORITY_DEFAULT, std::move(job));
}

}  // namespace kf
