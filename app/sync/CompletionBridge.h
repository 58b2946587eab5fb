#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "platform/base/Expected.h"
#include "platform/base/Log.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

// Turns a service that reports through a completion callback, possibly on another thread, into a
// call a main-thread task can await. The callback is resumed once; the task goes on on the main
// thread and decides between value and error there.
namespace kestrow::sync {

// The callback brought neither a value nor an error (or was dropped without being called).
struct MissingValue {
  bool operator==(const MissingValue&) const = default;
};

template <class Error>
using CompletionError = std::variant<Error, MissingValue>;

namespace detail {

inline void reportSecondResume() {
  kf::Logger("CompletionBridge").fault("a completion callback was called more than once");
}

}  // namespace detail

// The callback end of a bridged call with one argument: copyable, callable from any thread, and
// only its first call counts.
template <class Value>
class Resumer1 {
 public:
  explicit Resumer1(kf::StreamSender<Value> sender)
      : sender_(std::move(sender)), resumed_(std::make_shared<std::atomic<bool>>(false)) {}

  void operator()(Value value) const {
    if (resumed_->exchange(true)) {
      detail::reportSecondResume();
      return;
    }
    sender_.send(std::move(value));
  }

 private:
  kf::StreamSender<Value> sender_;
  std::shared_ptr<std::atomic<bool>> resumed_;
};

// The callback end of a bridged call that delivers an optional value and an optional error.
template <class Value, class Error>
class Resumer2 {
 public:
  using Delivery = std::pair<std::optional<Value>, std::optional<Error>>;

  explicit Resumer2(kf::StreamSender<Delivery> sender) : resumer_(std::move(sender)) {}

  void operator()(std::optional<Value> value, std::optional<Error> error) const {
    resumer_(Delivery(std::move(value), std::move(error)));
  }

 private:
  Resumer1<Delivery> resumer_;
};

// Starts the operation with `start(resumer)` and waits for its one callback: the value it
// brought, else nothing when the callback was dropped uncalled or the task was cancelled.
template <class Value, class Start>
kf::Task<std::optional<Value>> awaitCallback(Start start) {
  auto [stream, sender] = kf::makeStream<Value>();
  start(Resumer1<Value>(std::move(sender)));
  co_return co_await stream.next();
}

// The same for a callback of (optional value, optional error): an error wins even when a value
// came with it; neither gives MissingValue.
template <class Value, class Error, class Start>
kf::Task<kf::Expected<Value, CompletionError<Error>>> awaitCompletion(Start start) {
  using Delivery = typename Resumer2<Value, Error>::Delivery;
  auto [stream, sender] = kf::makeStream<Delivery>();
  start(Resumer2<Value, Error>(std::move(sender)));
  std::optional<Delivery> delivery = co_await stream.next();
  if (!delivery) co_return tl::unexpected(CompletionError<Error>(MissingValue{}));
  if (delivery->second)
    co_return tl::unexpected(CompletionError<Error>(std::move(*delivery->second)));
  if (!delivery->first) co_return tl::unexpected(CompletionError<Error>(MissingValue{}));
  co_return std::move(*delivery->first);
}

}  // namespace kestrow::sync
