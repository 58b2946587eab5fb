#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <gtkmm/adjustment.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include "app/commands/ReorderController.h"

namespace kestrow::commands::ui {

// How far the pointer moves with the button down before a drag reorders: on a whole row, and on
// a drag handle.
inline constexpr double wholeRowDragDistance = 8;
inline constexpr double handleDragDistance = 4;

// The list's coordinate space: `space`'s own, shifted by the scroll position when the list
// scrolls itself (a list view's coordinates are its viewport's).
struct ReorderSpace {
  Gtk::Widget* space = nullptr;
  Glib::RefPtr<Gtk::Adjustment> scroll;
  [[nodiscard]] std::optional<double> y(Gtk::Widget& from, double x, double y) const {
    double spaceX = 0;
    double spaceY = 0;
    if (space == nullptr || !from.translate_coordinates(*space, x, y, spaceX, spaceY)) {
      return std::nullopt;
    }
    return spaceY + (scroll ? scroll->get_value() : 0);
  }
};

// Turns a drag on `row` into the controller's calls once the pointer has moved
// `minimumDistance` pixels: beginDrag (while none runs) and updateDrag on every move, endDrag
// at the end; "cancel" ends without a move. The drag then claims its sequence, so an enclosing
// window handle never moves the window and the row's click gestures stop. A shorter press never
// reaches the controller. `identity` names the row's id and index at the time of the press
// (none: not reorderable now); `onPointer` is told the pointer's y in the list's space on every
// move. Returns the gesture, added to `row`.
template <class Id>
Glib::RefPtr<Gtk::GestureDrag> reorderDragGesture(
    Gtk::Widget& row, std::function<std::optional<std::pair<Id, int64_t>>()> identity,
    ReorderController<Id>& controller, ReorderSpace space, double minimumDistance,
    std::function<void(double)> onPointer = {}) {
  auto gesture = Gtk::GestureDrag::create();
  gesture->set_button(GDK_BUTTON_PRIMARY);
  struct Drag {
    std::optional<std::pair<Id, int64_t>> row;
    bool started = false;
  };
  auto drag = std::make_shared<Drag>();
  gesture->signal_drag_begin().connect([drag, identity](double, double) {
    drag->row = identity ? identity() : std::nullopt;
    drag->started = false;
  });
  Gtk::GestureDrag* raw = gesture.get();
  gesture->signal_drag_update().connect(
      [drag, raw, &row, &controller, space, minimumDistance, onPointer](double dx, double dy) {
        if (!drag->row) return;
        if (!drag->started) {
          if (std::hypot(dx, dy) < minimumDistance) return;
          drag->started = true;
          raw->set_state(Gtk::EventSequenceState::CLAIMED);
        }
        double startX = 0;
        double startY = 0;
        raw->get_start_point(startX, startY);
        const std::optional<double> y = space.y(row, startX + dx, startY + dy);
        if (!y) return;
        if (!controller.isDragging()) controller.beginDrag(drag->row->first, drag->row->second, *y);
        controller.updateDrag(*y);
        if (onPointer) onPointer(*y);
      });
  gesture->signal_drag_end().connect([drag, &controller](double, double) {
    if (!drag->started) return;
    drag->started = false;
    controller.endDrag();
  });
  gesture->signal_cancel().connect([drag, &controller](Gdk::EventSequence*) {
    if (!drag->started) return;
    drag->started = false;
    controller.cancelDrag();
  });
  row.add_controller(gesture);
  return gesture;
}

}  // namespace kestrow::commands::ui
