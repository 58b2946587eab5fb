#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "app/commands/FocusedValues.h"

namespace kestrow::commands::ui {

// The values `widget` publishes, made on first use and kept as long as the widget lives. They
// are visible to the menus while the keyboard focus lies in the widget or inside it.
[[nodiscard]] std::shared_ptr<FocusedValueScope> focusedValueScope(GtkWidget* widget);

// The values seen from `widget`: the scopes of the widget and of its ancestors up to its root
// (a popover counts as inside the widget it is attached to), nearest first. A widget that is
// not mapped publishes nothing: the values start at its nearest mapped ancestor (at `widget`
// itself when none is mapped, as in a window not yet shown).
[[nodiscard]] FocusedValues focusedValuesAt(GtkWidget* widget);

// Whether `widget` lies in a menu of a menu bar or in a popover menu: while the user picks from
// a menu, the focus is in the menu and the values stay those of the view focused before.
[[nodiscard]] bool isInsideMenu(GtkWidget* widget);

// Whether `widget` lies in a popover that is shown (a menu of the menu bar, a context menu):
// such a popover holds the keyboard, and keys meant for it must reach it.
[[nodiscard]] bool isInOpenPopover(GtkWidget* widget);

// Emitted when a widget's scope is made: a view on the current focus path began to publish.
[[nodiscard]] sigc::signal<void()>& focusedValueScopeCreated();

}  // namespace kestrow::commands::ui
