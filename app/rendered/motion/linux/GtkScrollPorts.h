#pragma once

#include <functional>
#include <memory>

#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include "app/rendered/motion/ScrollPorts.h"

namespace Gtk {
class Adjustment;
class ScrolledWindow;
class Widget;
}  // namespace Gtk

namespace kestrow::platform {

// Frames of a widget's frame clock (a tick callback): the interval comes from the frames'
// presentation times, at most 1/30 s. An unmapped widget gets no frames, so the clock does not
// start on one, and when its widget is unmapped while running it calls `onInterrupted` (whose
// owner stops the animation, so that its settle still happens) and stops.
// Borrows the widget, which must outlive the clock. Main thread.
class GtkFrameClock final : public rendered::FrameClock {
 public:
  explicit GtkFrameClock(Gtk::Widget& widget);
  ~GtkFrameClock() override;
  GtkFrameClock(const GtkFrameClock&) = delete;
  GtkFrameClock& operator=(const GtkFrameClock&) = delete;

  [[nodiscard]] bool isRunning() const override { return tickId_ != 0; }
  void start(std::function<void(double dt)> onTick) override;
  void stop() override;

  std::function<void()> onInterrupted;

 private:
  Gtk::Widget& widget_;
  unsigned tickId_ = 0;
  // Tells a tick callback whether it is still the current one.
  unsigned serial_ = 0;
  bool inTick_ = false;
  rendered::FrameIntervalMeter meter_;
  std::function<void(double)> onTick_;
  sigc::connection unmapConnection_;
};

// The vertical scroll state of an adjustment: the content is `upper`, the viewport the page
// size, the offset the value; the largest offset is upper - page size.
class AdjustmentScrollViewport final : public rendered::ScrollViewport {
 public:
  explicit AdjustmentScrollViewport(Glib::RefPtr<Gtk::Adjustment> adjustment);
  // The scrolled window's vertical adjustment.
  [[nodiscard]] static std::shared_ptr<AdjustmentScrollViewport> ofScrolledWindow(
      Gtk::ScrolledWindow& scrolledWindow);

  [[nodiscard]] double documentHeight() const override;
  [[nodiscard]] double viewportHeight() const override;
  [[nodiscard]] double offset() const override;
  void scrollTo(double y) override;

 private:
  Glib::RefPtr<Gtk::Adjustment> adjustment_;
};

// Calls `callback` once, right after `widget`'s next frame has been painted (a paint is asked
// for). Nothing comes while the widget is not mapped; the callback holds what it needs weakly.
void runAfterNextPaint(Gtk::Widget& widget, std::function<void()> callback);

// The desktop's reduce-motion choice: animations switched off ("gtk-enable-animations" false),
// read afresh at each call. False without a display.
[[nodiscard]] bool gtkReducesMotion();

}  // namespace kestrow::platform
