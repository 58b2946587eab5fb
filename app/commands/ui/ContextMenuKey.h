#pragma once

#include <gtk/gtk.h>

namespace kestrow::commands::ui {

// Whether a key press asks for the focused thing's context menu, as a right click on it does:
// the Menu key alone, or Shift+F10.
[[nodiscard]] bool isContextMenuKey(unsigned keyval, GdkModifierType modifiers);

// Pops `menu` up for the keyboard: as it closes (Escape, or an item chosen), the keyboard focus
// goes back to `focus`, the widget it was opened from, unless the focus went on elsewhere
// outside the menu meanwhile. Keeps no reference to `focus`: a widget gone by then is skipped.
void popUpFromKeyboard(GtkPopover* menu, GtkWidget* focus);

// Whether `focus` is the widget such a menu last gave the focus back to as it closed, and the
// focus has stayed there since: those who move the focus as a popover closes or as the window
// becomes active again (the menu's own surface took the keyboard) leave it there.
[[nodiscard]] bool holdsFocusGivenBackByMenu(GtkWidget* focus);

}  // namespace kestrow::commands::ui
