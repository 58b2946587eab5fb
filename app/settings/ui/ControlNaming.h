#pragma once

#include <string>

#include <gtkmm/widget.h>

namespace kestrow::settings::ui {

// A menu button or a drop-down takes the keyboard focus on the toggle button inside it, and that
// inner button is what a screen reader announces: a name on the outer widget alone is never
// heard, and the inner button otherwise reads its shown value or its type name. These give both
// the same name, and the shown value as their description. Main thread.

// The button inside `outer` that takes the focus, or null when it has none.
[[nodiscard]] Gtk::Widget* focusedButtonOf(Gtk::Widget& outer);

// Names `outer` and its inner button `label`.
void nameControl(Gtk::Widget& outer, const std::string& label);

// Describes `outer` and its inner button by `value`; an unchanged value is not sent again.
void describeControlValue(Gtk::Widget& outer, const std::string& value);

// A row title as a name: "Family:" reads "Family".
[[nodiscard]] std::string titleAsName(const std::string& title);

}  // namespace kestrow::settings::ui
