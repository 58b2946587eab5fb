/*
 * Connects GTK input on a window to the toolkit-neutral gesture code. Scroll events become samples
 * emitted into a feed, while primary-button presses are converted to content coordinates and given
 * to the monitor, whose answer at the release is logged and performed on the window. The handlers
 * capture `this` or plain references, so each class detaches its controller or connection when it
 * is destroyed. The gesture put on a window handle never calls the monitor; it only claims
 * presses.
 */
#include "app/window/gestures/linux/GtkWindowGestures.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gdkmm/enums.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>
#include <gtkmm/windowhandle.h>

#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::platform {

GtkSwipeScrollFeed::GtkSwipeScrollFeed(Gtk::Widget& widget, window::ScrollEventFeed& feed)
    : widget_(widget), feed_(feed) {
  using window::ScrollSample;
  controller_ = Gtk::EventControllerScroll::create();
  controller_->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
  controller_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  controller_->signal_scroll_begin().connect(
      [this] { feed_.scrolled.emit({.hasPreciseDeltas = true, .phase = ScrollSample::began}); });
  controller_->signal_scroll_end().connect(
      [this] { feed_.scrolled.emit({.hasPreciseDeltas = true, .phase = ScrollSample::ended}); });
  controller_->signal_scroll().connect(
      [this](double dx, double dy) {
        // A wheel step of dy = 1 comes in another unit and is sent as imprecise, with phase 0 and
        // deltaY = -1; a touchpad move of dy = 12 is sent as precise and `changed`, with deltaY =
        // -12.
        const bool precise = controller_->get_unit() == Gdk::ScrollUnit::SURFACE;
        feed_.scrolled.emit({.hasPreciseDeltas = precise,
                             .phase = static_cast<uint8_t>(precise ? ScrollSample::changed : 0),
                             .deltaX = -dx,
                             .deltaY = -dy});
        return false;  // never claimed
      },
      false);
  widget_.add_controller(controller_);
}

GtkSwipeScrollFeed::~GtkSwipeScrollFeed() {
  kf::assertMain();
  // A window closed by the user is destroyed by GTK first: its wrapper then has no widget
  // left, and the controller went with it.
  if (widget_.gobj() != nullptr) widget_.remove_controller(controller_);
}

window::DoubleClickAction gtkTitleBarDoubleClickAction() {
  const auto settings = Gtk::Settings::get_default();
  // Without a default display there are no settings to read; the answer is then the same as for an
  // unset value.
  if (!settings) return window::DoubleClickAction::zoom;
  return window::doubleClickActionFromSetting(
      settings->property_gtk_titlebar_double_click().get_value().raw());
}

window::TitleBarDoubleClickMonitor& applicationTitleBarDoubleClickMonitor() {
  kf::assertMain();
  static window::TitleBarDoubleClickMonitor monitor(gtkTitleBarDoubleClickAction);
  return monitor;
}

// The id is the address of the GTK window object, which no other live window shares. It is stored
// because `gobj()` is null once GTK has destroyed the window, and the destructor still needs the
// id to unregister.
GtkTitleBarDoubleClick::GtkTitleBarDoubleClick(Gtk::Window& window,
                                               window::TitleBarDoubleClickMonitor& monitor)
    : window_(window),
      monitor_(monitor),
      id_(static_cast<window::TitleBarWindowID>(reinterpret_cast<uintptr_t>(window.gobj()))) {
  monitor_.registerWindow(id_);
  gesture_ = Gtk::GestureClick::create();
  gesture_->set_button(GDK_BUTTON_PRIMARY);
  gesture_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  gesture_->signal_pressed().connect(
      [this](int count, double x, double y) { pressed(count, x, y); });
  gesture_->signal_released().connect([this](int, double, double) { released(); });
  window_.add_controller(gesture_);
}

GtkTitleBarDoubleClick::~GtkTitleBarDoubleClick() {
  kf::assertMain();
  // As above: nothing to remove from a window GTK has already destroyed.
  if (window_.gobj() != nullptr) window_.remove_controller(gesture_);
  monitor_.unregisterWindow(id_);
}

void GtkTitleBarDoubleClick::pressed(int count, double x, double y) {
  double contentX = x;
  double contentY = y;
  double width = window_.get_width();
  if (Gtk::Widget* content = window_.get_child()) {
    // Maps the content's origin into the window and subtracts it from the press. With the content
    // starting at y = 40, a press at window y = 55 becomes content y = 15, which lies within the
    // 28 point strip. Without a child the window's own coordinates and width stand.
    content->translate_coordinates(window_, 0, 0, contentX, contentY);
    contentX = x - contentX;
    contentY = y - contentY;
    width = content->get_width();
  }
  // Lock keys and pressed mouse buttons also show in the event state; leaving them out of the mask
  // keeps Caps Lock from turning a plain double-click into a modified one.
  const auto modifiers = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                         Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK |
                         Gdk::ModifierType::HYPER_MASK | Gdk::ModifierType::META_MASK;
  const bool consumed = monitor_.handlePress(
      {.window = id_,
       .x = contentX,
       .y = contentY,
       .contentWidth = width,
       .clickCount = count,
       .hasModifiers = (gesture_->get_current_event_state() & modifiers) != Gdk::ModifierType{},
       .isFullscreen = window_.is_fullscreen()});
  if (consumed) gesture_->set_state(Gtk::EventSequenceState::CLAIMED);
}

void GtkTitleBarDoubleClick::released() {
  const auto action = monitor_.handleRelease(id_);
  if (!action) return;
  logAction(*action);
  perform(*action);
}

void GtkTitleBarDoubleClick::logAction(window::DoubleClickAction action) {
  static const kf::Logger log("Window");
  const char* name = "none";
  if (action == window::DoubleClickAction::zoom) name = "zoom";
  if (action == window::DoubleClickAction::minimize) name = "minimize";
  log.notice("title strip double-click: {}", kf::pub(name));
}

void GtkTitleBarDoubleClick::perform(window::DoubleClickAction action) {
  switch (action) {
    case window::DoubleClickAction::zoom:
      if (window_.is_maximized()) {
        window_.unmaximize();
      } else {
        window_.maximize();
      }
      break;
    case window::DoubleClickAction::minimize:
      window_.minimize();
      break;
    case window::DoubleClickAction::none:
      break;
  }
}

void leaveDoubleClickToMonitor(Gtk::WindowHandle& handle,
                               std::initializer_list<const Gtk::Widget*> stretch) {
  auto gesture = Gtk::GestureClick::create();
  gesture->set_button(GDK_BUTTON_PRIMARY);
  gesture->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // The initializer list's backing array ends with the call, so the handler needs its own copy.
  std::vector<const Gtk::Widget*> empty(stretch);
  empty.push_back(&handle);
  // The gesture belongs to the handle: a raw pointer to it cannot outlive it, where a captured
  // reference-counted pointer would keep it alive in a cycle.
  Gtk::GestureClick* raw = gesture.get();
  gesture->signal_pressed().connect([&handle, empty, raw](int count, double x, double y) {
    // The first press passes, which leaves the handle able to start a window drag from it.
    if (count < 2) return;
    // `pick` gives the deepest widget at the point, so a label inside a stretch box is found as
    // itself, is not in the list and lets the press pass.
    const Gtk::Widget* target = handle.pick(x, y);
    if (std::find(empty.begin(), empty.end(), target) == empty.end()) return;
    raw->set_state(Gtk::EventSequenceState::CLAIMED);
  });
  handle.add_controller(gesture);
}

GtkWindowActivity::GtkWindowActivity(Gtk::Window& window, sigc::signal<void()>& resigned) {
  // The property changes on gaining and on losing activity; only the loss is passed on.
  isActive_ = window.property_is_active().signal_changed().connect([&window, &resigned] {
    if (!window.is_active()) resigned.emit();
  });
}

GtkWindowActivity::~GtkWindowActivity() { isActive_.disconnect(); }

}  // namespace kestrow::platform
