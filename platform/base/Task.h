#pragma once

#include <cassert>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/base/Exec.h"
#include "platform/base/MainLoop.h"

// Asynchronous work on the main thread as C++20 coroutines.
//
// A `Task<T>` is a coroutine that runs on the GLib default main context. It does nothing until it
// is either awaited by another task (then it runs at once, as part of that task) or handed to
// `spawnMain`, which starts it as a task of its own on a later turn of the main loop, never
// inside the call. Between its suspension points a task runs without interleaving with other
// main-thread code, so it may touch models freely.
//
//   kf::spawnMain(weak_from_this(), [this]() -> kf::Task<> {
//     co_await kf::sleepFor(0.3);                      // ends early when cancelled
//     auto words = co_await kf::onBackground(kf::TaskPriority::utility,
//                                            [text = text_] { return countWords(text); });
//     wordCount_.set(words);                           // back on the main thread
//   });
//
// Cancellation is cooperative: cancelling a spawned task sets its flag, ends a sleep or a stream
// wait it is suspended in (on a later turn), and cancels the token of its background work; its
// code checks `isCurrentTaskCancelled()` and decides. Tasks it awaits share its cancellation.
namespace kf {

template <class T = void>
class Task;
class TaskHandle;

namespace detail {

class TaskJob;
struct TaskAccess;

void rootFinished(TaskJob* job, const std::exception_ptr& error) noexcept;

struct TaskPromiseBase {
  TaskJob* job = nullptr;  // the spawned task this coroutine runs in; set when it starts
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  std::suspend_always initial_suspend() const noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) const noexcept {
      TaskPromiseBase& promise = done.promise();
      if (promise.continuation) return promise.continuation;
      rootFinished(promise.job, promise.error);
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  requires std::convertible_to<U, T>
  void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() const noexcept {}
};

template <class Promise>
concept InTask = std::derived_from<Promise, TaskPromiseBase>;

// The job plumbing the awaitables share. Main thread unless said otherwise.
[[nodiscard]] TaskJob* currentJob();
[[nodiscard]] bool isJobCancelled(const TaskJob* job);
// Resumes `suspended` (a coroutine of `job`) on a later turn of the main loop. Any thread.
void resumeLater(TaskJob* job, std::coroutine_handle<> suspended);
// Same, for a caller that already holds the job (handed over, so a worker never drops the last
// reference to a job whose coroutines belong to the main thread).
void resumeLater(std::shared_ptr<TaskJob> job, std::coroutine_handle<> suspended);
[[nodiscard]] std::shared_ptr<TaskJob> retainJob(TaskJob* job);
// What a cancel does to the suspension in progress. Cleared whenever the job resumes.
void setCancelHook(TaskJob* job, std::function<void()> hook);
TaskHandle spawnJob(std::coroutine_handle<TaskPromise<void>> root, std::shared_ptr<void> body,
                    std::function<std::shared_ptr<const void>()> lockOwner);

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  // Awaiting a task runs it inside the awaiting one: it starts at once and the awaiting task
  // goes on with its result when it ends.
  auto operator co_await() && noexcept {
    assert(handle_ && "awaiting a moved-from Task");
    return Awaiter{handle_};
  }

 private:
  friend struct detail::TaskPromise<T>;
  friend struct detail::TaskAccess;

  using Handle = std::coroutine_handle<promise_type>;
  explicit Task(Handle handle) : handle_(handle) {}

  void reset() {
    if (handle_) std::exchange(handle_, {}).destroy();
  }

  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return false; }
    template <detail::InTask Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) const noexcept {
      child.promise().continuation = parent;
      child.promise().job = parent.promise().job;
      return child;
    }
    T await_resume() const {
      auto& promise = child.promise();
      if (promise.error) std::rethrow_exception(promise.error);
      if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
    }
  };

  Handle handle_;
};

namespace detail {

template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

struct TaskAccess {
  static std::coroutine_handle<TaskPromise<void>> release(Task<void>&& task) {
    return std::exchange(task.handle_, {});
  }
};

}  // namespace detail

// A spawned task, shared by every copy. Holding one does not keep the task running or stop it:
// a task runs to its end whether anyone holds its handle or not.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::TaskJob> job) : job_(std::move(job)) {}

  // Requests cancellation; no effect on an empty handle or a finished task. Any thread (off the
  // main thread the suspension in progress hears of it on a later turn).
  void cancel() const;
  [[nodiscard]] bool isCancelled() const;
  // True once the task has ended: returned, or stopped because its owner was gone. Main thread.
  [[nodiscard]] bool isFinished() const;
  explicit operator bool() const { return job_ != nullptr; }
  bool operator==(const TaskHandle&) const = default;

 private:
  std::shared_ptr<detail::TaskJob> job_;
};

// Starts `task` on the main thread on a later turn of the main loop, after the work already
// posted there. Any thread.
TaskHandle spawnMain(Task<void> task);

// Same, with the task made by calling `body` (a coroutine lambda): the callable is kept until the
// task ends, so its captures stay valid across suspensions.
template <class Body>
requires std::is_invocable_r_v<Task<void>, Body&> TaskHandle spawnMain(Body body) {
  auto kept = std::make_shared<Body>(std::move(body));
  Task<void> task = std::invoke(*kept);
  return detail::spawnJob(detail::TaskAccess::release(std::move(task)), std::move(kept), nullptr);
}

// A task that holds `owner` weakly. Each time the task is about to run (its start and every
// resumption) the owner is locked and held until the task suspends again, so its code may use the
// owner freely; once the owner is gone the task stops at that point: its remaining code never
// runs (its locals are destroyed) and it counts as cancelled and finished.
template <class Owner, class Body>
TaskHandle spawnMain(std::weak_ptr<Owner> owner, Body body) {
  auto lockOwner = [owner = std::move(owner)]() -> std::shared_ptr<const void> {
    return owner.lock();
  };
  if constexpr (std::is_same_v<Body, Task<void>>) {
    return detail::spawnJob(detail::TaskAccess::release(std::move(body)), nullptr,
                            std::move(lockOwner));
  } else {
    static_assert(std::is_invocable_r_v<Task<void>, Body&>,
                  "a Task<void> or a callable making one");
    auto kept = std::make_shared<Body>(std::move(body));
    Task<void> task = std::invoke(*kept);
    return detail::spawnJob(detail::TaskAccess::release(std::move(task)), std::move(kept),
                            std::move(lockOwner));
  }
}

// Whether the task running now was cancelled; false outside a task. Main thread.
[[nodiscard]] bool isCurrentTaskCancelled();

// Awaitable: suspends until the next turn of the main loop, letting other main-thread work run
// (a cancelled task yields too).
class [[nodiscard]] NextTurn {
 public:
  bool await_ready() const noexcept { return false; }
  template <detail::InTask Promise>
  void await_suspend(std::coroutine_handle<Promise> suspended) const {
    detail::resumeLater(suspended.promise().job, suspended);
  }
  void await_resume() const noexcept {}
};
[[nodiscard]] inline NextTurn nextTurn() { return {}; }

// Awaitable: suspends until main-loop time reaches `deadline`, or until the task is cancelled,
// which ends the sleep on a later turn. Yields true when the whole time passed, false when the
// task was cancelled (then it does not wait at all). A deadline already passed does not suspend.
class [[nodiscard]] Sleep {
 public:
  explicit Sleep(int64_t deadline) : deadline_(deadline) {}
  Sleep(const Sleep&) = delete;
  Sleep& operator=(const Sleep&) = delete;

  bool await_ready() const;
  template <detail::InTask Promise>
  void await_suspend(std::coroutine_handle<Promise> suspended) {
    suspend(suspended.promise().job, suspended);
  }
  bool await_resume() const;

 private:
  void suspend(detail::TaskJob* job, std::coroutine_handle<> suspended);

  int64_t deadline_ = 0;
  MainTimer timer_;  // cancelled by its destructor if the task is destroyed while asleep
};
// Sleeps `seconds` measured from this call on the main loop's continuous clock.
[[nodiscard]] inline Sleep sleepFor(double seconds) {
  return Sleep(mainLoopNow() + mainLoopDuration(seconds));
}
[[nodiscard]] inline Sleep sleepUntil(int64_t deadline) { return Sleep(deadline); }

namespace detail {

template <class Work>
using BackgroundResult =
    typename std::conditional_t<std::is_invocable_v<Work&, const CancellationToken&>,
                                std::invoke_result<Work&, const CancellationToken&>,
                                std::invoke_result<Work&>>::type;

template <class Work>
class BackgroundHop {
 public:
  using Result = BackgroundResult<Work>;

  BackgroundHop(Executor& executor, TaskPriority priority, Work work)
      : executor_(executor), priority_(priority), state_(std::make_shared<State>()) {
    state_->work.emplace(std::move(work));
  }

  bool await_ready() const noexcept { return false; }

  template <InTask Promise>
  void await_suspend(std::coroutine_handle<Promise> suspended) {
    TaskJob* job = suspended.promise().job;
    if (isJobCancelled(job)) state_->token.cancel();
    setCancelHook(job, [token = state_->token] { token.cancel(); });
    // The copy of the job travels with the work and is handed to the main thread, which then
    // drops it: a worker never releases a task's last reference.
    executor_.submit(priority_, [state = state_, job = retainJob(job), suspended]() mutable {
      state->run();
      resumeLater(std::move(job), suspended);
    });
  }

  Result await_resume() const {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<Result>) return std::move(*state_->result);
  }

 private:
  struct Empty {};
  struct State {
    std::optional<Work> work;
    CancellationToken token;
    std::conditional_t<std::is_void_v<Result>, Empty, std::optional<Result>> result;
    std::exception_ptr error;

    void run() {
      try {
        if constexpr (std::is_void_v<Result>) {
          call();
        } else {
          result.emplace(call());
        }
      } catch (...) {
        error = std::current_exception();
      }
      work.reset();  // its captures go on the worker, as work's captures do
    }
    Result call() {
      if constexpr (std::is_invocable_v<Work&, const CancellationToken&>) {
        return std::invoke(*work, std::as_const(token));
      } else {
        return std::invoke(*work);
      }
    }
  };

  Executor& executor_;
  TaskPriority priority_;
  std::shared_ptr<State> state_;
};

}  // namespace detail

// Awaitable: runs `work` on `executor` (the shared pool by default) and resumes the task on the
// main thread with its result. `work` may take a `const CancellationToken&`, cancelled when the
// task is; the task waits for `work` to end either way, so `work` may borrow the task's locals.
// `work` must not touch models: give it copies or snapshots.
template <class Work>
[[nodiscard]] detail::BackgroundHop<Work> onBackground(Executor& executor, TaskPriority priority,
                                                       Work work) {
  return detail::BackgroundHop<Work>(executor, priority, std::move(work));
}
template <class Work>
[[nodiscard]] detail::BackgroundHop<Work> onBackground(TaskPriority priority, Work work) {
  return detail::BackgroundHop<Work>(Executor::shared(), priority, std::move(work));
}

// An asynchronous action without arguments or result that runs on the main thread: a callable
// returning Task<void>, or a plain callable returning nothing (it runs when the action is
// awaited). Copies share one callable.
class AsyncAction {
 public:
  AsyncAction() = default;
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, AsyncAction> && std::invocable<F&>)
      AsyncAction(F action)
      : body_(std::make_shared<Holder<F>>(std::move(action))) {}

  // The action's run, holding the callable until it ends.
  [[nodiscard]] Task<void> operator()() const { return run(body_); }
  explicit operator bool() const { return body_ != nullptr; }

 private:
  struct Body {
    virtual ~Body() = default;
    virtual Task<void> start() = 0;
  };
  template <class F>
  struct Holder final : Body {
    explicit Holder(F action) : action(std::move(action)) {}
    Task<void> start() override {
      if constexpr (std::is_same_v<std::invoke_result_t<F&>, Task<void>>) {
        return std::invoke(action);
      } else {
        return runPlain(this);
      }
    }
    static Task<void> runPlain(Holder* self) {
      std::invoke(self->action);
      co_return;
    }
    F action;
  };

  static Task<void> run(std::shared_ptr<Body> body) { co_await body->start(); }

  std::shared_ptr<Body> body_;
};

}  // namespace kf
