#pragma once

#include <gtk/gtk.h>

namespace kestrow::commands::ui {

// Makes the titles of `bar` (a GtkPopoverMenuBar) light up only while one of its menus is open.
// The toolkit's bar lights a title, and gives it the keyboard focus, whenever the pointer enters
// it, which includes the moment a menu closed with Escape hands the pointer back to the title it
// never left: the title then stayed lit with no menu open, and keys went to the bar instead of
// the widget that had them. With no menu open a title the pointer enters is put out again and
// the keyboard goes back to the widget outside the bar that last had it; a click or the keyboard
// opening a menu lights its title as before. Call once, before the bar is shown; everything it
// sets up lives as long as the bar.
void lightMenuTitlesOnlyWhileOpen(GtkWidget* bar);

}  // namespace kestrow::commands::ui
