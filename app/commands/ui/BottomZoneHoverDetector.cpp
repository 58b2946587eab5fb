/*
 * Turns GTK pointer, window and mapping signals into calls on view_, which holds the strip and
 * reports through the callback given at construction. Each signal leads to a fresh measurement of
 * the pane, and positions reach the view in window coordinates. joinedWindow picks up the pane's
 * window as it is mapped and leftWindow withdraws the pane as it is unmapped; in between, motion
 * tells real crossings of the strip's edge from corrections. window_ is a weak pointer, so it
 * turns null by itself when the window goes.
 */
#include "app/commands/ui/BottomZoneHoverDetector.h"

#include <cstdio>

namespace kestrow::commands::ui {
namespace {

std::string identityOf(const void* object) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", object);
  return buffer;
}

}  // namespace

BottomZoneHoverDetector::BottomZoneHoverDetector(GtkWidget* pane, double zoneHeight,
                                                 std::function<void(bool)> onChange)
    : pane_(pane), view_(identityOf(this)) {
  view_.onChange = std::move(onChange);
  view_.setZoneHeight(zoneHeight, std::nullopt);

  motion_ = gtk_event_controller_motion_new();
  gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
  // Records each handler for the destructor. The window's own handler is kept apart in
  // activeHandler_, because the pane can change windows.
  const auto connect = [this](gpointer object, const char* signal, GCallback callback) {
    handlers_.emplace_back(object, g_signal_connect(object, signal, callback, this));
  };
  connect(
      motion_, "enter",
      G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y, BottomZoneHoverDetector* self) {
        // Forgets the last visit, so the entry point is not compared with a position from before
        // the pointer left.
        self->trackedInside_.reset();
        self->motion(x, y);
      }));
  connect(motion_, "motion",
          G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y,
                         BottomZoneHoverDetector* self) { self->motion(x, y); }));
  connect(motion_, "leave",
          G_CALLBACK(+[](GtkEventControllerMotion*, BottomZoneHoverDetector* self) {
            self->trackedInside_.reset();
            self->view_.stripExited();
          }));
  gtk_widget_add_controller(pane_, motion_);
  connect(pane_, "map",
          G_CALLBACK(+[](GtkWidget*, BottomZoneHoverDetector* self) { self->joinedWindow(); }));
  connect(pane_, "unmap",
          G_CALLBACK(+[](GtkWidget*, BottomZoneHoverDetector* self) { self->leftWindow(); }));
  // A pane already mapped sends no "map" signal for this window, so it is joined here.
  if (gtk_widget_get_mapped(pane_)) joinedWindow();
}

BottomZoneHoverDetector::~BottomZoneHoverDetector() {
  if (window_ != nullptr && activeHandler_ != 0) {
    g_signal_handler_disconnect(window_, activeHandler_);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  // The handlers go before the controller: the pane owns motion_, and removing it may free the
  // object they are connected to.
  for (const auto& [object, id] : handlers_) g_signal_handler_disconnect(object, id);
  gtk_widget_remove_controller(pane_, motion_);
}

// Measures the pane afresh. If its place in the window cannot be computed, originInWindow keeps
// its default.
BottomZoneDetectorView::Placement BottomZoneHoverDetector::currentPlacement() const {
  BottomZoneDetectorView::Placement placement{
      .width = static_cast<double>(gtk_widget_get_width(pane_)),
      .height = static_cast<double>(gtk_widget_get_height(pane_)),
      .inWindow = window_ != nullptr && gtk_widget_get_mapped(pane_),
      .isActive = window_ != nullptr && (gtk_window_is_active(window_) || !seenActive_)};
  if (window_ != nullptr) {
    graphene_point_t origin{.x = 0.f, .y = 0.f};
    graphene_point_t inWindow;
    if (gtk_widget_compute_point(pane_, GTK_WIDGET(window_), &origin, &inWindow)) {
      placement.originInWindow = {.x = inWindow.x, .y = inWindow.y};
    }
  }
  return placement;
}

// Asks the display for the pointer instead of waiting for an event. Gives nothing without a
// window, surface or pointer device, or when the pointer is not over the window's surface.
std::optional<ZonePoint> BottomZoneHoverDetector::pointerInWindow() const {
  if (window_ == nullptr) return std::nullopt;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (surface == nullptr || pointer == nullptr) return std::nullopt;
  double x = 0;
  double y = 0;
  if (!gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return std::nullopt;
  // The surface includes the window's shadow and frame: its origin is not the window's.
  double dx = 0;
  double dy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window_), &dx, &dy);
  // A surface position of (126, 90) with an offset of (26, 23) gives the window point (100, 67).
  return ZonePoint{.x = x - dx, .y = y - dy};
}

void BottomZoneHoverDetector::joinedWindow() {
  GtkRoot* root = gtk_widget_get_root(pane_);
  GtkWindow* window = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  if (window != window_) {
    // The weak pointer is taken off the old window before window_ is overwritten; otherwise the
    // old window's end would null the pointer to the new one.
    if (window_ != nullptr && activeHandler_ != 0) {
      g_signal_handler_disconnect(window_, activeHandler_);
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    }
    activeHandler_ = 0;
    window_ = window;
    // Starts anew for each window, so one that has not been active yet counts as active again.
    seenActive_ = window_ != nullptr && gtk_window_is_active(window_);
    if (window_ != nullptr) {
      g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
      activeHandler_ = g_signal_connect(
          window_, "notify::is-active",
          G_CALLBACK(+[](GtkWindow* window, GParamSpec*, BottomZoneHoverDetector* self) {
            if (gtk_window_is_active(window)) {
              self->seenActive_ = true;
              self->view_.setPlacement(self->currentPlacement(), std::nullopt);
              self->view_.windowBecameActive(self->pointerInWindow());
            } else {
              self->view_.windowResignedActive();
            }
          }),
          this);
    }
  }
  // Runs for an unchanged window too, since the pane's size or place may differ from when it was
  // last mapped.
  view_.moveToWindow(currentPlacement(), pointerInWindow());
}

// Keeps window_ and its handler, so that mapping again in the same window skips the hooking.
void BottomZoneHoverDetector::leftWindow() {
  trackedInside_.reset();
  BottomZoneDetectorView::Placement placement = currentPlacement();
  placement.inWindow = false;
  view_.moveToWindow(placement, std::nullopt);
  view_.syncWithPointer(std::nullopt, BottomZoneReportSource::rebuildSync);
}

void BottomZoneHoverDetector::setZoneHeight(double height) {
  view_.setZoneHeight(height, pointerInWindow());
}

void BottomZoneHoverDetector::refreshPlacement() {
  view_.setPlacement(currentPlacement(), pointerInWindow());
}

// Takes pane coordinates. With the pane at (200, 50) in the window, a pointer at (30, 590) becomes
// the window point (230, 640), while the strip test still uses (30, 590).
void BottomZoneHoverDetector::motion(double x, double y) {
  // A size change since the last event moves the strip: rebuilt (and synced with this very
  // pointer) first.
  const BottomZoneDetectorView::Placement current = currentPlacement();
  const ZonePoint windowPoint{.x = x + current.originInWindow.x, .y = y + current.originInWindow.y};
  view_.setPlacement(current, windowPoint);
  const BottomZoneDetectorView::Placement& placement = view_.placement();
  const bool inside = view_.stripRect().contains({.x = x, .y = y});
  // Consecutive motions that cross the strip's edge are its own enter and exit; anything else
  // the moves find is a correction.
  if (trackedInside_ && *trackedInside_ != inside && placement.isActive) {
    // If the strip spans y 560 to 600, a first motion at 500 only sets trackedInside_, the next at
    // 570 calls stripEntered, and one at 580 calls neither.
    if (inside) {
      view_.stripEntered();
    } else {
      view_.stripExited();
    }
  }
  // Updated in an inactive window too, so a crossing made there is not reported late once the
  // window is active.
  trackedInside_ = inside;
  view_.pointerMoved(windowPoint, BottomZoneReportSource::trackingMoved);
}

}  // namespace kestrow::commands::ui
