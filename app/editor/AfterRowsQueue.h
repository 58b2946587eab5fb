#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace kestrow::editor {

// Work a sync's result sets off that the rendered pane's rows do not wait for (the page's
// pushes, the note model, the cache entry, the save), kept in the order it was queued. It runs on
// a main-loop turn after the pane's refresh and before the next frame, or earlier through
// `runAll` by whatever is about to read or change what it works on (the next edit or sync, a
// message from the page, a note switch, a flush before quit). Main thread only.
class AfterRowsQueue {
 public:
  // Schedules `job` on a later turn of the main thread.
  using Post = std::function<void(std::function<void()> job)>;

  // Runs are posted after the web views' messages and the pane's refresh, before the next
  // frame is laid out (kf::postToMainAfterEvents).
  AfterRowsQueue();
  explicit AfterRowsQueue(Post post);
  // Steps still queued are dropped, and a run posted for them does nothing.
  ~AfterRowsQueue();
  AfterRowsQueue(const AfterRowsQueue&) = delete;
  AfterRowsQueue& operator=(const AfterRowsQueue&) = delete;

  // Queues `step` after those waiting and posts a run unless one is on its way.
  void push(std::function<void()> step);
  // Runs every waiting step now, oldest first, those they queue included. Called from a step,
  // it returns at once: the run under way takes the rest in order, after that step.
  void runAll();
  [[nodiscard]] bool isEmpty() const { return state_->steps.empty(); }

 private:
  struct State {
    std::deque<std::function<void()>> steps;
    bool posted = false;
    bool running = false;
    bool alive = true;
  };
  static void run(const std::shared_ptr<State>& state);

  Post post_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kestrow::editor
