#pragma once

#include <gtk/gtk.h>

namespace kestrow::rendered::ui {

// A stop of the rendered pane's Tab order: an item that takes the keyboard focus itself (a box
// would only pass it on to its children) and shows a ring while it holds it. Main thread.

// The class initializer of a stop's widget class (a GClassInitFunc, for `Glib::ExtraClassInit`
// or a registered type): its focus and grab-focus handlers are replaced by a stop's. While the
// widget is not focusable they pass the focus on to its children, as a box does.
void initFocusStopClass(void* widgetClass, void* data);

// Makes `widget`, of a class made by `initFocusStopClass`, focusable and ringed while it holds
// the focus from the keyboard.
void makeFocusStop(GtkWidget* widget);

// Makes `target`, a widget inside the stop `stop` (of a class made by `initFocusStopClass`), the
// one that takes the focus for it: the widget assistive technologies read as the item, whose
// own class would not take the focus. The target becomes focusable and ringed; the stop itself
// no longer takes the focus. `target` must stay inside `stop` for its life, or the stop be given
// another target as the target is destroyed.
void setFocusStopTarget(GtkWidget* stop, GtkWidget* target);

// What a key pressed on a focused stop asks for: what a plain click on it does (Return, Enter or
// Space alone), what a Ctrl-click does (Ctrl+Return), a copy (Ctrl+C), or nothing.
enum class StopKey { none, click, ctrlClick, copy };
[[nodiscard]] StopKey stopKey(unsigned keyval, GdkModifierType modifiers);

// Pops `menu` up for the keyboard (the Menu key or Shift+F10 on the focused stop `stop`), as a
// right click pops it up at the pointer: pointing at the whole stop, with the focus on `item`, the
// menu's first item, so that Return chooses it. As the menu closes (Escape, or an item chosen) the
// focus goes back to the stop.
void popUpStopMenu(GtkPopover* menu, GtkWidget* stop, GtkWidget* item);

// A horizontal box that is a focus stop (a widget made in C, where a class of our own is none).
GtkWidget* newFocusStopBox();

}  // namespace kestrow::rendered::ui
