/*
 * Drives spawned coroutines as jobs on the main loop. `spawnJob` wraps the outermost coroutine in
 * a shared `TaskJob` and posts its first `resume`; after that, whatever ends a suspension calls
 * `resume` with the innermost waiting coroutine. When the root reaches its final suspension,
 * `rootFinished` only records the end, and the `resume` still on the stack then destroys the
 * frame. Cancelling sets a flag and fires the hook left by the current suspension, so that hook
 * must be touched on the main thread only.
 */
#include "platform/base/Task.h"

#include <atomic>

#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kf {
namespace detail {
namespace {

const Logger& taskLog() {
  static const Logger log("Task");
  return log;
}

// Set only while `resume` is running a coroutine; being per thread, it reads null on a worker.
thread_local TaskJob* runningJob = nullptr;

}  // namespace

// One spawned task: owns the frame of its outermost coroutine (which owns those it awaits), its
// cancellation flag and what a cancel does to the suspension in progress. Kept alive by whatever
// will resume it (a posted turn, a timer, background work, a stream) and by handles.
class TaskJob : public std::enable_shared_from_this<TaskJob> {
 public:
  TaskJob(std::coroutine_handle<> root, std::shared_ptr<void> body,
          std::function<std::shared_ptr<const void>()> lockOwner)
      : body_(std::move(body)), lockOwner_(std::move(lockOwner)), root_(root) {}
  ~TaskJob() { destroyFrame(); }
  TaskJob(const TaskJob&) = delete;
  TaskJob& operator=(const TaskJob&) = delete;

  [[nodiscard]] std::coroutine_handle<> root() const { return root_; }
  [[nodiscard]] bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  [[nodiscard]] bool isFinished() const { return finished_.load(std::memory_order_acquire); }

  // Runs `suspended` (the innermost coroutine waiting) until the task suspends again or ends.
  void resume(std::coroutine_handle<> suspended) {
    if (isFinished()) return;
    // Must precede the resumption: the hook may point into an awaitable, as the one from
    // `Sleep::suspend` does, which dies as the coroutine moves on.
    cancelHook_ = nullptr;  // the suspension it belonged to is over
    // The coroutine may drop the last other reference to this job while this method still needs
    // its members.
    const std::shared_ptr<TaskJob> self = shared_from_this();
    std::shared_ptr<const void> owner;
    if (lockOwner_) {
      owner = lockOwner_();
      if (!owner) {
        cancelled_.store(true, std::memory_order_release);
        finished_.store(true, std::memory_order_release);
        destroyFrame();
        return;
      }
    }
    // Saved and restored, so a `resume` nested inside another task's run gives that task back its
    // place.
    TaskJob* const outer = std::exchange(runningJob, this);
    suspended.resume();
    runningJob = outer;
    // Not done in `markFinished`, which is called from the frame's own final awaiter. `owner` is
    // still held here, so destructors of the frame's contents may use it.
    if (isFinished()) destroyFrame();
  }

  // Only errors that no awaiting task caught arrive here; with nobody left to rethrow to, they are
  // logged.
  void markFinished(const std::exception_ptr& error) {
    finished_.store(true, std::memory_order_release);
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
      taskLog().fault("task ended by an exception: {}", thrown.what());
    } catch (...) {
      taskLog().fault("task ended by an exception");
    }
  }

  void cancel() {
    // Only the first cancel gets past this, so the hook is not fired again by repeats.
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    if (isMainThread()) {
      fireCancelHook();
    } else {
      // `cancelHook_` has no lock. If the task resumes before this turn, the hook fired is that of
      // its newer suspension, if it has one.
      postToMain([self = shared_from_this()] { self->fireCancelHook(); });
    }
  }

  void setCancelHook(std::function<void()> hook) { cancelHook_ = std::move(hook); }

 private:
  void fireCancelHook() {
    if (auto hook = std::exchange(cancelHook_, nullptr)) hook();
  }

  void destroyFrame() {
    cancelHook_ = nullptr;
    if (root_) std::exchange(root_, {}).destroy();
    body_.reset();  // after the frame: a coroutine lambda's frame refers to its captures
    lockOwner_ = nullptr;
  }

  std::shared_ptr<void> body_;
  std::function<std::shared_ptr<const void>()> lockOwner_;
  std::coroutine_handle<> root_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::function<void()> cancelHook_;
};

void rootFinished(TaskJob* job, const std::exception_ptr& error) noexcept {
  job->markFinished(error);
}

TaskJob* currentJob() { return runningJob; }

bool isJobCancelled(const TaskJob* job) { return job != nullptr && job->isCancelled(); }

void resumeLater(std::shared_ptr<TaskJob> job, std::coroutine_handle<> suspended) {
  postToMain([job = std::move(job), suspended] { job->resume(suspended); });
}

void resumeLater(TaskJob* job, std::coroutine_handle<> suspended) {
  resumeLater(job->shared_from_this(), suspended);
}

std::shared_ptr<TaskJob> retainJob(TaskJob* job) { return job->shared_from_this(); }

void setCancelHook(TaskJob* job, std::function<void()> hook) {
  job->setCancelHook(std::move(hook));
}

TaskHandle spawnJob(std::coroutine_handle<TaskPromise<void>> root, std::shared_ptr<void> body,
                    std::function<std::shared_ptr<const void>()> lockOwner) {
  auto job = std::make_shared<TaskJob>(root, std::move(body), std::move(lockOwner));
  // A plain pointer, since the job owns the frame; awaited children copy it from their parent.
  root.promise().job = job.get();
  postToMain([job] { job->resume(job->root()); });
  return TaskHandle(std::move(job));
}

}  // namespace detail

void TaskHandle::cancel() const {
  if (job_ && !job_->isFinished()) job_->cancel();
}

bool TaskHandle::isCancelled() const { return job_ && job_->isCancelled(); }

bool TaskHandle::isFinished() const { return job_ && job_->isFinished(); }

TaskHandle spawnMain(Task<void> task) {
  return detail::spawnJob(detail::TaskAccess::release(std::move(task)), nullptr, nullptr);
}

bool isCurrentTaskCancelled() { return detail::isJobCancelled(detail::runningJob); }

bool Sleep::await_ready() const { return deadline_ <= mainLoopNow() || isCurrentTaskCancelled(); }

// Goes by the flag, not the clock: a cancelled task gets false even if the deadline had passed.
bool Sleep::await_resume() const { return !isCurrentTaskCancelled(); }

void Sleep::suspend(detail::TaskJob* job, std::coroutine_handle<> suspended) {
  timer_ =
      MainTimer(deadline_, [job = detail::retainJob(job), suspended] { job->resume(suspended); });
  // Holds `job` unowned, because the job stores this hook and would otherwise keep itself alive.
  // Resuming later keeps the task from running inside the caller of `cancel`.
  detail::setCancelHook(job, [this, job, suspended] {
    timer_.cancel();
    detail::resumeLater(job, suspended);
  });
}

}  // namespace kf
