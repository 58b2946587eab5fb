#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace kestrow::shell {

// The places that may hold input not delivered yet (an editor page's last keystrokes), so that
// the program asks each of them to deliver it before it ends. A flusher gets a `done` to call
// once its input is delivered (or its own bounded wait is over); it must call it exactly once.
// Main thread only.
class PendingInputFlush {
 public:
  using Flusher = std::function<void(std::function<void()> done)>;

  static PendingInputFlush& shared();

  // Returns the token that removes the flusher again.
  int64_t add(Flusher flusher);
  void remove(int64_t token);

  // Asks every flusher; `done` runs once all of them have answered (on the next turn when there
  // are none). A flusher removed while it is asked still counts as answered when it answers.
  void flushAll(std::function<void()> done);

  [[nodiscard]] size_t size() const { return flushers_.size(); }

 private:
  std::map<int64_t, Flusher> flushers_;
  int64_t nextToken_ = 1;
};

}  // namespace kestrow::shell
