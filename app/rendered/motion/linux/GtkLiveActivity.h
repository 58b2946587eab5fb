#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include "app/rendered/gates/LiveGates.h"
#include "app/rendered/motion/QuietActivity.h"

namespace Gtk {
class EventControllerScroll;
class GestureDrag;
class ScrolledWindow;
class Widget;
class Window;
}  // namespace Gtk

namespace kestrow::platform {

// Reports the live scrolls of one scrolled window as `rendered::LiveScrollEvents`:
// - a touchpad scroll starts at scroll-begin; at scroll-end (and on kinetic deceleration) it
//   may end, and does once the scroll position has been still for 0.12 s, because kinetic
//   scrolling goes on after the fingers lift;
// - a drag of the vertical scrollbar starts and ends likewise (a capture-phase drag gesture);
// - a mouse-wheel step (unit `WHEEL`) is no live scroll: it calls `onWheel`.
// The controllers never claim an event, so scrolling itself is untouched. Removing the
// controllers is the destructor's job. Borrows the scrolled window and `events`, which must
// outlive the detector. Main thread.
class GtkLiveScrollDetector {
 public:
  static constexpr double quietPeriod = 0.12;

  GtkLiveScrollDetector(Gtk::ScrolledWindow& scrolledWindow, rendered::LiveScrollEvents& events,
                        std::function<void()> onWheel = {});
  ~GtkLiveScrollDetector();
  GtkLiveScrollDetector(const GtkLiveScrollDetector&) = delete;
  GtkLiveScrollDetector& operator=(const GtkLiveScrollDetector&) = delete;

  [[nodiscard]] bool isLiveScrolling() const { return activity_.isActive(); }

 private:
  Gtk::ScrolledWindow& scrolledWindow_;
  rendered::QuietActivity activity_{quietPeriod};
  std::function<void()> onWheel_;
  Glib::RefPtr<Gtk::EventControllerScroll> scroll_;
  Glib::RefPtr<Gtk::GestureDrag> scrollbarDrag_;
  Gtk::Widget* scrollbar_ = nullptr;
  sigc::connection valueChanged_;
};

// Stands in for live-resize notifications, which GTK does not have: a change of a window's
// surface size starts a live resize of that window, and a quiet period without changes ends
// it. Owns the application's one `rendered::LiveResizeEvents`; every main window is attached
// with `attach`. Main thread.
class GtkLiveResizeDetector {
 public:
  static constexpr double quietPeriod = 0.25;

  GtkLiveResizeDetector();
  ~GtkLiveResizeDetector();
  GtkLiveResizeDetector(const GtkLiveResizeDetector&) = delete;
  GtkLiveResizeDetector& operator=(const GtkLiveResizeDetector&) = delete;

  [[nodiscard]] rendered::LiveResizeEvents& events() { return events_; }

  // Follows `window` until `detach` or until the window is destroyed. Borrows the window.
  void attach(Gtk::Window& window);
  void detach(Gtk::Window& window);
  [[nodiscard]] bool isLiveResizing(const Gtk::Window& window) const;

  // A size change of an attached window (the surface's layout), also for tests.
  void sizeChanged(Gtk::Window& window, int width, int height);

 private:
  struct Tracked;

  rendered::LiveResizeEvents events_;
  std::map<rendered::WindowID, std::unique_ptr<Tracked>> windows_;
};

// The identifier of the window that holds `widget` now, as the live-resize events name it;
// none when the widget is in no window.
[[nodiscard]] std::optional<rendered::WindowID> windowIDOf(const Gtk::Widget& widget);

}  // namespace kestrow::platform
