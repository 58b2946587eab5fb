#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/Task.h"

// An unbounded stream of values from any number of senders (any thread) to one task on the main
// thread, in send order: the stand-in for an asynchronous sequence fed by callbacks.
//
//   auto [events, sender] = kf::makeStream<FileEvent>();
//   watcher.onEvent([sender](FileEvent event) { sender.send(std::move(event)); });  // a worker
//   kf::spawnMain([events = std::move(events)]() mutable -> kf::Task<> {
//     while (auto event = co_await events.next()) handle(*event);
//   });
namespace kf {

template <class T>
class Stream;
template <class T>
class StreamSender;
template <class T>
std::pair<Stream<T>, StreamSender<T>> makeStream();

namespace detail {

template <class T>
struct StreamState {
  std::mutex mutex;
  std::deque<T> values;
  bool finished = false;
  bool receiverGone = false;
  // The task waiting in `next`, if any.
  std::shared_ptr<TaskJob> waitingJob;
  std::coroutine_handle<> waiting;

  // Under the lock: hands the waiting task, if any, to a later main turn.
  void wakeLocked() {
    if (!waitingJob) return;
    resumeLater(std::exchange(waitingJob, nullptr), std::exchange(waiting, {}));
  }
};

// Finishes the stream when the last copy of its sender is dropped.
template <class T>
struct StreamSenderLife {
  std::shared_ptr<StreamState<T>> state;

  explicit StreamSenderLife(std::shared_ptr<StreamState<T>> shared) : state(std::move(shared)) {}
  StreamSenderLife(const StreamSenderLife&) = delete;
  StreamSenderLife& operator=(const StreamSenderLife&) = delete;
  ~StreamSenderLife() {
    std::lock_guard lock(state->mutex);
    state->finished = true;
    state->wakeLocked();
  }
};

}  // namespace detail

// The receiving end. Move-only; one task awaits it at a time.
template <class T>
class Stream {
 public:
  Stream(Stream&&) noexcept = default;
  Stream& operator=(Stream&&) noexcept = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiverGone = true;
    state_->values.clear();
  }

  class [[nodiscard]] Next {
   public:
    explicit Next(detail::StreamState<T>& state) : state_(state) {}
    Next(const Next&) = delete;
    Next& operator=(const Next&) = delete;
    ~Next() {
      // A task destroyed while waiting must not be woken.
      std::lock_guard lock(state_.mutex);
      if (state_.waiting == suspended_) {
        state_.waitingJob = nullptr;
        state_.waiting = {};
      }
    }

    bool await_ready() {
      if (isCurrentTaskCancelled()) return true;
      std::lock_guard lock(state_.mutex);
      return !state_.values.empty() || state_.finished;
    }
    template <detail::InTask Promise>
    bool await_suspend(std::coroutine_handle<Promise> suspended) {
      detail::TaskJob* job = suspended.promise().job;
      {
        std::lock_guard lock(state_.mutex);
        // A value may have come between await_ready and now.
        if (!state_.values.empty() || state_.finished) return false;
        state_.waitingJob = detail::retainJob(job);
        state_.waiting = suspended;
        suspended_ = suspended;
      }
      detail::setCancelHook(job, [state = &state_] {
        std::lock_guard lock(state->mutex);
        state->wakeLocked();
      });
      return true;
    }
    // The next value; nothing once the stream is finished and drained, or when the task was
    // cancelled.
    std::optional<T> await_resume() {
      if (isCurrentTaskCancelled()) return std::nullopt;
      std::lock_guard lock(state_.mutex);
      if (state_.values.empty()) return std::nullopt;
      std::optional<T> value(std::move(state_.values.front()));
      state_.values.pop_front();
      return value;
    }

   private:
    detail::StreamState<T>& state_;
    std::coroutine_handle<> suspended_;
  };

  // Awaitable: the next value in send order (see Next::await_resume). Main thread, in a task.
  [[nodiscard]] Next next() { return Next(*state_); }

 private:
  friend std::pair<Stream<T>, StreamSender<T>> makeStream<T>();
  explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::StreamState<T>> state_;
};

// The sending end. Copies share it; the stream finishes when `finish` is called or the last copy
// is dropped. Thread-safe.
template <class T>
class StreamSender {
 public:
  // Queues `value` for the receiver. Returns false (and drops the value) when the receiver is
  // gone or the stream was finished, so a producer can stop.
  bool send(T value) const {
    auto& state = *life_->state;
    std::lock_guard lock(state.mutex);
    if (state.receiverGone || state.finished) return false;
    state.values.push_back(std::move(value));
    state.wakeLocked();
    return true;
  }
  // No more values: the receiver gets those already sent, then nothing.
  void finish() const {
    auto& state = *life_->state;
    std::lock_guard lock(state.mutex);
    state.finished = true;
    state.wakeLocked();
  }

 private:
  friend std::pair<Stream<T>, StreamSender<T>> makeStream<T>();
  explicit StreamSender(std::shared_ptr<detail::StreamState<T>> state)
      : life_(std::make_shared<detail::StreamSenderLife<T>>(std::move(state))) {}

  std::shared_ptr<detail::StreamSenderLife<T>> life_;
};

template <class T>
std::pair<Stream<T>, StreamSender<T>> makeStream() {
  auto state = std::make_shared<detail::StreamState<T>>();
  return {Stream<T>(state), StreamSender<T>(state)};
}

}  // namespace kf
