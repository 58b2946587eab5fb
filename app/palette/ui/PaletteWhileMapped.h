#pragma once

#include <memory>

#include <gtkmm/widget.h>

namespace kestrow::palette::ui {

// Ties a palette modifier (anything with appear and disappear) to a widget's presence on
// screen: appear on map, disappear on unmap, and at once when the widget is already mapped.
// The widget's signal connections keep the modifier alive as long as the widget.
template <class Modifier>
void offerWhileMapped(Gtk::Widget& widget, std::shared_ptr<Modifier> modifier) {
  widget.signal_map().connect([modifier] { modifier->appear(); });
  widget.signal_unmap().connect([modifier] { modifier->disappear(); });
  if (widget.get_mapped()) modifier->appear();
}

}  // namespace kestrow::palette::ui
