/*
 * Alternates between asking the page for its input and comparing key counts, and takes one command
 * off the queue when the count holds still or the rounds run out.
 */
#include "app/window/PageInputBarrier.h"

#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::window {

std::shared_ptr<PageInputBarrier> PageInputBarrier::create(Flush flush, KeyCount keysHandedOn) {
  return std::shared_ptr<PageInputBarrier>(
      new PageInputBarrier(std::move(flush), std::move(keysHandedOn)));
}

PageInputBarrier::PageInputBarrier(Flush flush, KeyCount keysHandedOn)
    : flush_(std::move(flush)), keysHandedOn_(std::move(keysHandedOn)) {}

void PageInputBarrier::run(std::function<void()> command) {
  kf::assertMain();
  commands_.push_back(std::move(command));
  if (!asking_) askPage(0);
}

void PageInputBarrier::askPage(int round) {
  asking_ = true;
  const int64_t keys = keysHandedOn_ ? keysHandedOn_() : 0;
  if (!flush_) {
    pageAnswered(keys, round);
    return;
  }
  flush_([weak = weak_from_this(), keys, round] {
    if (const auto self = weak.lock()) self->pageAnswered(keys, round);
  });
}

void PageInputBarrier::pageAnswered(int64_t keysWhenAsked, int round) {
  const int64_t keys = keysHandedOn_ ? keysHandedOn_() : 0;
  // Rounds count from 0: with maxRounds at 4, the answer to round 3 runs the command even if keys
  // still came.
  if (keys != keysWhenAsked && round + 1 < maxRounds) {
    askPage(round + 1);
    return;
  }
  // Cleared before the command runs, so a run() from inside it starts the next round itself and
  // the check at the end starts no second one.
  asking_ = false;
  if (commands_.empty()) return;
  std::function<void()> command = std::move(commands_.front());
  commands_.pop_front();
  // Held: the command may close the window that owns the barrier.
  const std::shared_ptr<PageInputBarrier> self = shared_from_this();
  if (command) command();
  // The next command waits for the keys typed into the note this one opened.
  if (!asking_ && !commands_.empty()) askPage(0);
}

}  // namespace kestrow::window
