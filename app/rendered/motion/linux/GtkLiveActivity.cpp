/*
 * Turns GTK scroll, drag and layout signals into start and end events for live scrolls and live
 * resizes. Both detectors feed a rendered::QuietActivity, which decides when the end is due and
 * whose onStart and onEnd emit the events. The scroll detector serves one scrolled window; the
 * resize detector keeps a map entry per attached window, keyed by the address of its GTK object.
 * Handlers capture this, so each destructor disconnects or removes them before the members go.
 */
#include "app/rendered/motion/linux/GtkLiveActivity.h"

#include <cstdint>

#include <gdkmm/surface.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "platform/base/MainThread.h"

namespace kestrow::platform {

GtkLiveScrollDetector::GtkLiveScrollDetector(Gtk::ScrolledWindow& scrolledWindow,
                                             rendered::LiveScrollEvents& events,
                                             std::function<void()> onWheel)
    : scrolledWindow_(scrolledWindow), onWheel_(std::move(onWheel)) {
  activity_.onStart = [&events] { events.willStartLiveScroll.emit(); };
  activity_.onEnd = [&events] { events.didEndLiveScroll.emit(); };

  scroll_ = Gtk::EventControllerScroll::create();
  scroll_->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES |
                     Gtk::EventControllerScroll::Flags::KINETIC);
  // Capture runs from the outer widget inwards, so this controller sees a scroll before the
  // scrolled window's children can consume it.
  scroll_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  scroll_->signal_scroll_begin().connect([this] { activity_.begin(); });
  scroll_->signal_scroll_end().connect([this] { activity_.endAfterQuiet(); });
  // Deceleration may follow scroll-end; the second call finds the activity still ending and only
  // restarts the quiet period, or does nothing once it is over.
  scroll_->signal_decelerate().connect([this](double, double) { activity_.endAfterQuiet(); },
                                       false);
  scroll_->signal_scroll().connect(
      [this](double, double) {
        if (scroll_->get_unit() == Gdk::ScrollUnit::WHEEL && onWheel_) onWheel_();
        return false;  // never claimed: the scrolled window scrolls as always
      },
      false);
  scrolledWindow_.add_controller(scroll_);

  scrollbar_ = scrolledWindow_.get_vscrollbar();
  if (scrollbar_) {
    scrollbarDrag_ = Gtk::GestureDrag::create();
    scrollbarDrag_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scrollbarDrag_->signal_drag_begin().connect([this](double, double) { activity_.begin(); });
    scrollbarDrag_->signal_drag_end().connect(
        [this](double, double) { activity_.endAfterQuiet(); });
    scrollbar_->add_controller(scrollbarDrag_);
  }
  // Value changes come from code as well as from the user, and count only while an end is pending.
  // With fingers lifted at 0 s and a last change at 0.10 s, the end moves from 0.12 s to 0.22 s.
  valueChanged_ = scrolledWindow_.get_vadjustment()->signal_value_changed().connect(
      [this] { activity_.stillMoving(); });
}

GtkLiveScrollDetector::~GtkLiveScrollDetector() {
  kf::assertMain();
  valueChanged_.disconnect();
  scrolledWindow_.remove_controller(scroll_);
  if (scrollbar_ && scrollbarDrag_) scrollbar_->remove_controller(scrollbarDrag_);
  // A scroll under way ends with the detector, so no gate waits forever.
  activity_.onStart = nullptr;
  // isActive also holds while an end is pending; that pending call is cancelled when activity_ is
  // destroyed, so the end is reported once.
  if (activity_.isActive() && activity_.onEnd) activity_.onEnd();
}

namespace {

rendered::WindowID idOf(const Gtk::Window& window) {
  return static_cast<rendered::WindowID>(reinterpret_cast<uintptr_t>(window.gobj()));
}

}  // namespace

std::optional<rendered::WindowID> windowIDOf(const Gtk::Widget& widget) {
  const auto* window = dynamic_cast<const Gtk::Window*>(widget.get_root());
  if (!window) return std::nullopt;
  return idOf(*window);
}

struct GtkLiveResizeDetector::Tracked {
  explicit Tracked(double quiet) : activity(quiet) {}
  rendered::QuietActivity activity;
  std::optional<std::pair<int, int>> size;
  sigc::connection realize;
  sigc::connection layout;
  sigc::connection destroy;
};

GtkLiveResizeDetector::GtkLiveResizeDetector() = default;

GtkLiveResizeDetector::~GtkLiveResizeDetector() {
  kf::assertMain();
  for (auto& [id, tracked] : windows_) {
    tracked->realize.disconnect();
    tracked->layout.disconnect();
    tracked->destroy.disconnect();
  }
}

void GtkLiveResizeDetector::attach(Gtk::Window& window) {
  kf::assertMain();
  const rendered::WindowID id = idOf(window);
  if (windows_.contains(id)) return;
  auto tracked = std::make_unique<Tracked>(quietPeriod);
  tracked->activity.onStart = [this, id] { events_.willStartLiveResize.emit(id); };
  tracked->activity.onEnd = [this, id] { events_.didEndLiveResize.emit(id); };
  // raw stays valid after tracked moves into the map, because the Tracked object itself does not
  // move. The old layout connection goes first, as a window realized again has a new surface.
  const auto watchSurface = [this, &window, raw = tracked.get()] {
    raw->layout.disconnect();
    if (const auto surface = window.get_surface()) {
      raw->layout = surface->signal_layout().connect(
          [this, &window](int width, int height) { sizeChanged(window, width, height); });
    }
  };
  tracked->realize = window.signal_realize().connect(watchSurface);
  tracked->destroy = window.signal_destroy().connect([this, &window] { detach(window); });
  windows_.emplace(id, std::move(tracked));
  // A window realized earlier sends no realize signal now, so its surface is hooked up here.
  if (window.get_realized()) watchSurface();
}

void GtkLiveResizeDetector::detach(Gtk::Window& window) {
  kf::assertMain();
  const rendered::WindowID id = idOf(window);
  const auto found = windows_.find(id);
  if (found == windows_.end()) return;
  // Out of the map before the event, so a listener that asks isLiveResizing already gets false.
  // Destroying tracked then cancels its pending end, which keeps didEndLiveResize from coming
  // twice.
  auto tracked = std::move(found->second);
  windows_.erase(found);
  tracked->realize.disconnect();
  tracked->layout.disconnect();
  tracked->destroy.disconnect();
  if (tracked->activity.isActive()) events_.didEndLiveResize.emit(id);
}

bool GtkLiveResizeDetector::isLiveResizing(const Gtk::Window& window) const {
  const rendered::WindowID id = idOf(window);
  const auto found = windows_.find(id);
  return found != windows_.end() && found->second->activity.isActive();
}

// Layouts of 800x600, 800x600 and 820x600 store the first size, ignore the repeat and pulse on the
// third.
void GtkLiveResizeDetector::sizeChanged(Gtk::Window& window, int width, int height) {
  kf::assertMain();
  const rendered::WindowID id = idOf(window);
  const auto found = windows_.find(id);
  if (found == windows_.end()) return;
  Tracked& tracked = *found->second;
  const std::pair<int, int> size{width, height};
  // The first layout gives the size the window opened with: no resize yet.
  const bool changed = tracked.size && *tracked.size != size;
  tracked.size = size;
  if (changed) tracked.activity.pulse();
}

}  // namespace kestrow::platform
