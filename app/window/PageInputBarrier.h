#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace kestrow::window {

// Holds back the commands that put another note into the editor (Previous Note, Next Note, Go
// Back, a pinned note's key) until the editor page has handed over the keys typed before them.
// The page gets keys one at a time, behind the toolkit, while such a command runs at once: a key
// typed just before it would otherwise reach the page after the next note was loaded, and be
// typed into that note, and the note left would keep the selection it had before those keys.
// Keys typed while a command waits still belong to the note shown, so the barrier asks again
// until no key was handed on during the last round. Commands run in the order given, each after
// a round of its own: keys typed between two of them go to the note the first one opened.
// Main thread.
class PageInputBarrier : public std::enable_shared_from_this<PageInputBarrier> {
 public:
  // Asks the page for its input and calls `done` exactly once: when the input was delivered, or
  // when its own bounded wait is over.
  using Flush = std::function<void(std::function<void()> done)>;
  // The keys handed on to the page so far.
  using KeyCount = std::function<int64_t()>;

  // Rounds asked for one command at most: a user typing on without pause does not hold the
  // command back for good.
  static constexpr int maxRounds = 4;

  static std::shared_ptr<PageInputBarrier> create(Flush flush, KeyCount keysHandedOn);
  PageInputBarrier(const PageInputBarrier&) = delete;
  PageInputBarrier& operator=(const PageInputBarrier&) = delete;

  // Runs `command` once the keys typed before it have been taken in (and every command given
  // earlier has run). A command still waiting when the barrier goes is dropped.
  void run(std::function<void()> command);
  // Whether a command is waiting for the page.
  [[nodiscard]] bool isWaiting() const { return !commands_.empty(); }

 private:
  PageInputBarrier(Flush flush, KeyCount keysHandedOn);

  void askPage(int round);
  void pageAnswered(int64_t keysWhenAsked, int round);

  Flush flush_;
  KeyCount keysHandedOn_;
  std::deque<std::function<void()>> commands_;
  bool asking_ = false;
};

}  // namespace kestrow::window
