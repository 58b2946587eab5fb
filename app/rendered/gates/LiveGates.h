#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "platform/base/Debouncer.h"
#include "platform/base/Task.h"

namespace kestrow::rendered {

// The live-scroll notifications of one scroll view, emitted by the toolkit adapter on the main
// thread: a drag of the content or the scroller starts and ends.
struct LiveScrollEvents {
  sigc::signal<void()> willStartLiveScroll;
  sigc::signal<void()> didEndLiveScroll;
};

// Identifies a toplevel window across the live-resize notifications.
using WindowID = uint64_t;

// The live-resize notifications of every window of the application, emitted by the toolkit
// adapter on the main thread with the window being resized.
struct LiveResizeEvents {
  sigc::signal<void(WindowID)> willStartLiveResize;
  sigc::signal<void(WindowID)> didEndLiveResize;
};

// Whether one scroll view is being scrolled live (a drag) or by the wheel, so that costly layout
// work can wait; calls back when either ends. Wheel events carry no end: the owner reports each
// one with `noteWheelEvent` and wheel scrolling ends after a quiet 0.12 s.
//
// The gate observes its scroll view's events until it is destroyed (release): no handler runs
// after that, the wheel-idle wait is cancelled, and anyone still waiting in `waitForIdle` is
// let go. Main thread only.
class LiveScrollGate {
 public:
  // Quiet period after the last wheel event, in seconds.
  static constexpr double wheelIdleDelay = 0.12;

  // Observes `scrollView`; the gate may outlive it (the observation then simply ends).
  explicit LiveScrollGate(LiveScrollEvents& scrollView);
  ~LiveScrollGate();
  LiveScrollGate(const LiveScrollGate&) = delete;
  LiveScrollGate& operator=(const LiveScrollGate&) = delete;

  [[nodiscard]] bool isLiveScrolling() const { return isLiveScrolling_; }
  [[nodiscard]] bool isWheelScrolling() const { return isWheelScrolling_; }

  // Called at the end of a live scroll, before the work waiting for it.
  std::function<void()> onDidEnd;
  // Called when wheel scrolling has been quiet for `wheelIdleDelay`.
  std::function<void()> onWheelIdle;

  // Ends at once when no live scroll is under way; otherwise right after the next end of one
  // (after `onDidEnd`), in the order the waits began. Wheel scrolling does not delay it. The
  // awaiting task must not hold the gate across the wait; a gate released meanwhile lets the
  // waiter go as well.
  [[nodiscard]] kf::Task<void> waitForIdle();

  // A legacy wheel event: wheel scrolling goes on for another quiet period.
  void noteWheelEvent();

  // The end-of-live-scroll handler, also reachable for a did-end without a start.
  void didEnd();

  // For tests: how many callers wait for the end of the live scroll.
  [[nodiscard]] size_t pendingWorkCount() const { return pendingWork_.size(); }

 private:
  struct Alive {};

  bool isLiveScrolling_ = false;
  bool isWheelScrolling_ = false;
  std::vector<std::function<void()>> pendingWork_;
  kf::Debouncer wheelIdleDebouncer_{wheelIdleDelay};
  // The wheel-idle action holds this weakly: it never runs for a released gate.
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
  sigc::connection startObserver_;
  sigc::connection endObserver_;
};

// Whether the window that holds one view is being resized live, with callbacks at the start and
// the end. The view is reached through `viewWindow`, which answers the view's current window,
// or nothing once the view is gone or out of any window. Events for other windows are ignored.
// Observes until destroyed. Main thread only.
class LiveResizeGate {
 public:
  using ViewWindow = std::function<std::optional<WindowID>()>;

  LiveResizeGate(LiveResizeEvents& windows, ViewWindow viewWindow);
  ~LiveResizeGate();
  LiveResizeGate(const LiveResizeGate&) = delete;
  LiveResizeGate& operator=(const LiveResizeGate&) = delete;

  [[nodiscard]] bool isLiveResizing() const { return isLiveResizing_; }

  std::function<void()> onWillStart;
  std::function<void()> onDidEnd;

 private:
  [[nodiscard]] bool holdsView(WindowID window) const;
  void willStart(WindowID window);
  void didEnd(WindowID window);

  bool isLiveResizing_ = false;
  ViewWindow viewWindow_;
  sigc::connection startObserver_;
  sigc::connection endObserver_;
};

}  // namespace kestrow::rendered
