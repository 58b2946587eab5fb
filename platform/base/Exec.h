#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/MainThread.h"

namespace kf {

// Quality of service of background work: user-initiated jobs are taken before utility ones.
enum class TaskPriority { userInitiated, utility };

// A pool of worker threads for off-main work. Jobs get copies or snapshots and a
// CancellationToken; they never touch models, and post their results with postToMain. A job
// that throws is logged as a fault and dropped. Thread-safe.
class Executor {
 public:
  // `threadCount` 0 means one per core, at least two.
  explicit Executor(size_t threadCount = 0);
  // Runs every job already submitted, then joins the workers.
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // The process-wide pool. It is never destroyed, so work still running at exit is not joined.
  static Executor& shared();

  void submit(TaskPriority priority, std::function<void()> job);

 private:
  // A worker that has found no job for `idleBeforeCacheRelease` hands back its allocator cache
  // before it sleeps on; one that runs jobs close together (typing) keeps it.
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> userInitiated_;
  std::deque<std::function<void()>> utility_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Runs its jobs one at a time in submission order on a thread of its own ("actors", the
// snapshot queue, the highlighter queue). Thread-safe.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  // Runs every job already submitted, then joins the queue's thread. Called from one of the
  // queue's own jobs (the job dropped the last reference), it cannot join: the thread then
  // runs the jobs still queued and ends on its own.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void submit(std::function<void()> job);
  // True when called from one of this queue's jobs.
  [[nodiscard]] bool isCurrent() const;
  [[nodiscard]] const std::string& label() const;

 private:
  // What the queue's thread works on. The thread holds its own reference, so a queue
  // destroyed by one of its jobs leaves the loop nothing freed to touch.
  struct State;

  // As the executor's workers (see `Executor::work`).
  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

// A cancellation flag shared by every copy: the owner cancels, the job checks. Cancelling is
// cooperative and cannot be undone.
class CancellationToken {
 public:
  CancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void cancel() const { flag_->store(true, std::memory_order_release); }
  [[nodiscard]] bool isCancelled() const { return flag_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Runs `job` on the main thread on a later turn of the GLib default main context, after the
// jobs posted before it (FIFO), also when called from the main thread itself. Thread-safe.
void postToMain(std::function<void()> job);

}  // namespace kf
