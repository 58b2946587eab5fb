/*
 * Drains queued steps in order from a shared state that the posted job refers to only weakly, so
 * the job may outlive the queue. Both push and runAll lead to run, which refuses to start inside
 * itself.
 */
#include "app/editor/AfterRowsQueue.h"

#include <utility>

#include "platform/base/MainThread.h"
#include "platform/base/TurnAfterEvents.h"

namespace kestrow::editor {

AfterRowsQueue::AfterRowsQueue()
    : AfterRowsQueue([](std::function<void()> job) { kf::postToMainAfterEvents(std::move(job)); }) {
}

AfterRowsQueue::AfterRowsQueue(Post post) : post_(std::move(post)) {}

AfterRowsQueue::~AfterRowsQueue() {
  state_->alive = false;
  state_->steps.clear();
}

void AfterRowsQueue::push(std::function<void()> step) {
  kf::assertMain();
  state_->steps.push_back(std::move(step));
  // A run under way picks up the new step in its own loop, so nothing needs posting.
  if (state_->posted || state_->running) return;
  state_->posted = true;
  post_([weak = std::weak_ptr<State>(state_)] {
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    state->posted = false;
    run(state);
  });
}

void AfterRowsQueue::runAll() {
  kf::assertMain();
  run(state_);
}

void AfterRowsQueue::run(const std::shared_ptr<State>& state) {
  if (state->running) return;
  // Held for the loop: a step may end the owner, and with it the queue.
  const std::shared_ptr<State> held = state;
  held->running = true;
  while (held->alive && !held->steps.empty()) {
    // Moved out before the call, so the step stays intact even if it destroys the queue, which
    // clears the deque.
    std::function<void()> step = std::move(held->steps.front());
    held->steps.pop_front();
    step();
  }
  held->running = false;
}

}  // namespace kestrow::editor
