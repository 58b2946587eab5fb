#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

// Reactions of a window to changes of its state that must not run in the middle of the update
// that caused them: a model may announce a new value before it has finished its own work (the
// editor sets its text before it loads the page), so a handler that ran at once would see half
// of the update. Main thread only.
namespace kestrow::window {

// The handlers of one window, in the order they were added. Changes are collected; one later
// main-loop turn runs, in that order, each handler whose watched value differs from the value
// it last handled.
class ChangeHandlerGroup {
 public:
  ChangeHandlerGroup();
  ~ChangeHandlerGroup();
  ChangeHandlerGroup(const ChangeHandlerGroup&) = delete;
  ChangeHandlerGroup& operator=(const ChangeHandlerGroup&) = delete;

  // Runs now what a later turn would run (tests, and a window about to go away).
  void runPending();
  // Whether a turn has been asked for and not run yet.
  [[nodiscard]] bool hasPending() const;

 private:
  template <class T>
  friend class ChangeHandler;

  struct Entry {
    bool isPending = false;
    // Runs the handler when the value differs from the one last handled.
    std::function<void()> runIfChanged;
  };
  struct State {
    std::vector<std::shared_ptr<Entry>> entries;
    bool isScheduled = false;
  };

  void add(std::shared_ptr<Entry> entry) { state_->entries.push_back(std::move(entry)); }
  // Marks `entry` and asks for a turn when none is waiting.
  void markPending(Entry& entry);

  std::shared_ptr<State> state_;
};

// Watches one value: `read` gives it, `changed` tells that it may have changed. The handler
// receives the value it last handled (the value at construction for the first call) and the
// current one; it never runs for the initial value, and changes that return to the handled
// value before the turn come to nothing. Disconnects itself when destroyed.
template <class T>
class ChangeHandler {
 public:
  using Handler = std::function<void(const T& oldValue, const T& newValue)>;

  ChangeHandler(ChangeHandlerGroup& group, sigc::signal<void()>& changed, std::function<T()> read,
                Handler handler)
      : group_(group), entry_(std::make_shared<ChangeHandlerGroup::Entry>()) {
    auto last = std::make_shared<T>(read());
    entry_->runIfChanged = [last, read = std::move(read), handler = std::move(handler)] {
      T current = read();
      if (current == *last) return;
      T previous = std::exchange(*last, current);
      handler(previous, current);
    };
    group_.add(entry_);
    connection_ = changed.connect([this] { group_.markPending(*entry_); });
  }
  ~ChangeHandler() {
    connection_.disconnect();
    entry_->runIfChanged = nullptr;
  }
  ChangeHandler(const ChangeHandler&) = delete;
  ChangeHandler& operator=(const ChangeHandler&) = delete;

 private:
  ChangeHandlerGroup& group_;
  std::shared_ptr<ChangeHandlerGroup::Entry> entry_;
  sigc::connection connection_;
};

}  // namespace kestrow::window
