#pragma once

#include <initializer_list>

#include <glibmm/refptr.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/window/gestures/SwipeNavigator.h"
#include "app/window/gestures/TitleBarDoubleClickMonitor.h"

namespace Gtk {
class EventControllerScroll;
class GestureClick;
class Widget;
class Window;
class WindowHandle;
}  // namespace Gtk

namespace kestrow::platform {

// Feeds every scroll event that reaches `widget` (normally a main window) into `feed`, through
// a capture-phase scroll controller that never claims an event, so nothing below loses its
// scrolling. Touchpad events (unit `SURFACE`) carry precise deltas and the gesture's phases;
// the deltas are negated so that they follow the fingers. Borrows the widget and the feed.
// Main thread.
class GtkSwipeScrollFeed {
 public:
  GtkSwipeScrollFeed(Gtk::Widget& widget, window::ScrollEventFeed& feed);
  ~GtkSwipeScrollFeed();
  GtkSwipeScrollFeed(const GtkSwipeScrollFeed&) = delete;
  GtkSwipeScrollFeed& operator=(const GtkSwipeScrollFeed&) = delete;

 private:
  Gtk::Widget& widget_;
  window::ScrollEventFeed& feed_;
  Glib::RefPtr<Gtk::EventControllerScroll> controller_;
};

// The desktop's title-bar double-click action ("gtk-titlebar-double-click"), read at each call.
[[nodiscard]] window::DoubleClickAction gtkTitleBarDoubleClickAction();

// The process's one title-bar double-click monitor, reading the desktop's action through
// `gtkTitleBarDoubleClickAction`; made on first use and kept for the process. Main thread.
[[nodiscard]] window::TitleBarDoubleClickMonitor& applicationTitleBarDoubleClickMonitor();

// Registers `window` with `monitor` and routes its primary-button clicks to it through a
// capture-phase click gesture: a press the monitor consumes is claimed (so the content does not
// see the double-click), and the release performs the action: zoom toggles maximised,
// minimise minimises. Positions are taken in the window's child, the content. Unregisters on
// destruction. Borrows the window and the monitor. Main thread.
class GtkTitleBarDoubleClick {
 public:
  GtkTitleBarDoubleClick(Gtk::Window& window, window::TitleBarDoubleClickMonitor& monitor);
  ~GtkTitleBarDoubleClick();
  GtkTitleBarDoubleClick(const GtkTitleBarDoubleClick&) = delete;
  GtkTitleBarDoubleClick& operator=(const GtkTitleBarDoubleClick&) = delete;

  // Performs `action` on the window.
  void perform(window::DoubleClickAction action);

 private:
  void pressed(int count, double x, double y);
  void released();

  // Says in the log which action a double-click in the strip took, since a window manager may
  // ignore the request (and none is there to see it under a virtual display).
  static void logAction(window::DoubleClickAction action);

  Gtk::Window& window_;
  window::TitleBarDoubleClickMonitor& monitor_;
  window::TitleBarWindowID id_;
  Glib::RefPtr<Gtk::GestureClick> gesture_;
};

// Keeps `handle`, a title-bar stand-in that drags the window, from answering a double-click
// with GTK's own title-bar action, which knows nothing of the monitor's strip, its modifier test
// or its full-screen exception: the monitor of the handle's window alone decides what a
// double-click at the top of the window does, and a press the monitor takes never reaches the
// handle. A second press on the handle's own empty stretch (the handle or one of `stretch`, the
// boxes it holds) is claimed before the handle sees it; a press on anything else inside it, such
// as a menu title, passes on. The handle owns the gesture; the widgets must live as long as it.
// Main thread.
void leaveDoubleClickToMonitor(Gtk::WindowHandle& handle,
                               std::initializer_list<const Gtk::Widget*> stretch);

// Emits `resigned` whenever `window` stops being the active window (another window or another
// application took the keyboard). Borrows both. Main thread.
class GtkWindowActivity {
 public:
  GtkWindowActivity(Gtk::Window& window, sigc::signal<void()>& resigned);
  ~GtkWindowActivity();
  GtkWindowActivity(const GtkWindowActivity&) = delete;
  GtkWindowActivity& operator=(const GtkWindowActivity&) = delete;

 private:
  sigc::connection isActive_;
};

}  // namespace kestrow::platform
