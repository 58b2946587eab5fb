#include "app/rendered/gates/LiveGates.h"

#include <utility>

#include "platform/base/MainThread.h"
#include "platform/base/Stream.h"

namespace kestrow::rendered {

LiveScrollGate::LiveScrollGate(LiveScrollEvents& scrollView) {
  kf::assertMain();
  // The connections are cut in the destructor, so the handlers never see a released gate.
  startObserver_ = scrollView.willStartLiveScroll.connect([this] {
    kf::assertMain();
    isLiveScrolling_ = true;
  });
  endObserver_ = scrollView.didEndLiveScroll.connect([this] { didEnd(); });
}

LiveScrollGate::~LiveScrollGate() {
  kf::assertMain();
  startObserver_.disconnect();
  endObserver_.disconnect();
  wheelIdleDebouncer_.cancel();
  // Dropping the waiting work finishes each waiter's stream: they go on rather than hang.
}

void LiveScrollGate::didEnd() {
  kf::assertMain();
  isLiveScrolling_ = false;
  if (onDidEnd) onDidEnd();
  // Work added while these run waits for the next end.
  std::vector<std::function<void()>> work = std::exchange(pendingWork_, {});
  for (const auto& item : work) item();
}

kf::Task<void> LiveScrollGate::waitForIdle() {
  kf::assertMain();
  if (!isLiveScrolling_) co_return;
  auto [ended, sender] = kf::makeStream<bool>();
  pendingWork_.push_back([sender = std::move(sender)]() mutable { sender.send(true); });
  // Only the stream is touched after the wait: the gate may be gone by then.
  (void)co_await ended.next();
}

void LiveScrollGate::noteWheelEvent() {
  kf::assertMain();
  isWheelScrolling_ = true;
  wheelIdleDebouncer_.schedule([this, weak = std::weak_ptr<Alive>(alive_)]() -> kf::Task<void> {
    if (weak.expired()) co_return;
    isWheelScrolling_ = false;
    if (onWheelIdle) onWheelIdle();
    co_return;
  });
}

LiveResizeGate::LiveResizeGate(LiveResizeEvents& windows, ViewWindow viewWindow)
    : viewWindow_(std::move(viewWindow)) {
  kf::assertMain();
  startObserver_ =
      windows.willStartLiveResize.connect([this](WindowID window) { willStart(window); });
  endObserver_ = windows.didEndLiveResize.connect([this](WindowID window) { didEnd(window); });
}

LiveResizeGate::~LiveResizeGate() {
  kf::assertMain();
  startObserver_.disconnect();
  endObserver_.disconnect();
}

bool LiveResizeGate::holdsView(WindowID window) const {
  if (!viewWindow_) return false;
  const std::optional<WindowID> current = viewWindow_();
  return current && *current == window;
}

void LiveResizeGate::willStart(WindowID window) {
  kf::assertMain();
  if (!holdsView(window)) return;
  isLiveResizing_ = true;
  if (onWillStart) onWillStart();
}

void LiveResizeGate::didEnd(WindowID window) {
  kf::assertMain();
  if (!isLiveResizing_ || !holdsView(window)) return;
  isLiveResizing_ = false;
  if (onDidEnd) onDidEnd();
}

}  // namespace kestrow::rendered
