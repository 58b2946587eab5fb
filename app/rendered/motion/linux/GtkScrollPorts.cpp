/*
 * Drives animations from a widget's GTK tick callback and exposes an adjustment as a scroll
 * viewport. In the frame clock, start resets the interval meter and registers a tick, each tick
 * with a positive interval calls the stored callback, and stop withdraws it; tickId_ and serial_
 * decide whether a callback still counts.
 */
#include "app/rendered/motion/linux/GtkScrollPorts.h"

#include <memory>
#include <utility>

#include <gdkmm/display.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/widget.h>

#include "platform/base/MainThread.h"

namespace kestrow::platform {

namespace {

double frameSeconds(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  // GDK frame times are in microseconds: 2,500,000 becomes 2.5 s.
  return static_cast<double>(clock->get_frame_time()) / 1e6;
}

}  // namespace

GtkFrameClock::GtkFrameClock(Gtk::Widget& widget) : widget_(widget) {
  unmapConnection_ = widget_.signal_unmap().connect([this] {
    if (!isRunning()) return;
    // Told before the stop, while the clock still runs; if the owner stops it here, the stop below
    // finds tickId_ 0 and returns.
    if (onInterrupted) onInterrupted();
    stop();
  });
}

GtkFrameClock::~GtkFrameClock() {
  unmapConnection_.disconnect();
  stop();
}

void GtkFrameClock::start(std::function<void(double dt)> onTick) {
  kf::assertMain();
  if (isRunning() || !widget_.get_mapped()) return;
  const auto clock = widget_.get_frame_clock();
  if (!clock) return;
  onTick_ = std::move(onTick);
  meter_.reset(frameSeconds(clock));
  // A restart inside a tick takes serial 1 to 2 in stop and to 3 here: the old callback, holding
  // 1, returns false and goes, while the new one stays.
  const unsigned serial = ++serial_;
  tickId_ = widget_.add_tick_callback([this, serial](const Glib::RefPtr<Gdk::FrameClock>& frames) {
    if (serial != serial_ || tickId_ == 0) return false;
    const auto dt = meter_.next(frameSeconds(frames));
    if (dt && onTick_) {
      inTick_ = true;
      // The tick may stop (and restart) the clock: call a copy of the callback.
      auto tick = onTick_;
      tick(*dt);
      inTick_ = false;
    }
    // A stop during the tick left this callback for GTK to remove.
    return serial == serial_ && tickId_ != 0;
  });
}

void GtkFrameClock::stop() {
  if (tickId_ == 0) return;
  // Inside its own tick the callback removes itself by its result.
  if (!inTick_) widget_.remove_tick_callback(tickId_);
  tickId_ = 0;
  ++serial_;
  // Releases whatever the callback holds; the copy made in the tick keeps a running call alive.
  onTick_ = nullptr;
}

AdjustmentScrollViewport::AdjustmentScrollViewport(Glib::RefPtr<Gtk::Adjustment> adjustment)
    : adjustment_(std::move(adjustment)) {}

std::shared_ptr<AdjustmentScrollViewport> AdjustmentScrollViewport::ofScrolledWindow(
    Gtk::ScrolledWindow& scrolledWindow) {
  return std::make_shared<AdjustmentScrollViewport>(scrolledWindow.get_vadjustment());
}

double AdjustmentScrollViewport::documentHeight() const { return adjustment_->get_upper(); }

double AdjustmentScrollViewport::viewportHeight() const { return adjustment_->get_page_size(); }

double AdjustmentScrollViewport::offset() const { return adjustment_->get_value(); }

void AdjustmentScrollViewport::scrollTo(double y) { adjustment_->set_value(y); }

void runAfterNextPaint(Gtk::Widget& widget, std::function<void()> callback) {
  kf::assertMain();
  const auto clock = widget.get_frame_clock();
  // Without a frame clock the callback is dropped uncalled.
  if (!clock) return;
  // "after-paint" has no gtkmm wrapper: a plain GObject handler that removes itself.
  struct Wait {
    std::function<void()> callback;
    gulong handler = 0;
  };
  auto owned = std::make_unique<Wait>(Wait{.callback = std::move(callback)});
  Wait* wait = owned.get();
  // The handler data owns the Wait from here on: the destroy notify frees it after the handler
  // disconnects itself, or when the frame clock goes away first.
  wait->handler = g_signal_connect_data(
      clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock* frames, gpointer data) {
        auto* waiting = static_cast<Wait*>(data);
        // Taken out first: disconnecting frees the wait.
        auto done = std::move(waiting->callback);
        g_signal_handler_disconnect(frames, waiting->handler);
        if (done) done();
      }),
      owned.release(),
      +[](gpointer data, GClosure*) { std::unique_ptr<Wait>(static_cast<Wait*>(data)); },
      GConnectFlags{});
  widget.queue_draw();
}

bool gtkReducesMotion() {
  const auto settings = Gtk::Settings::get_default();
  return settings && !settings->property_gtk_enable_animations().get_value();
}

}  // namespace kestrow::platform
