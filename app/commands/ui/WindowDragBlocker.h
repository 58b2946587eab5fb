#pragma once

#include <gtk/gtk.h>

namespace kestrow::commands::ui {

// Keeps a drag begun on `child` from moving a window that moves by its background (a window
// handle around it): a drag that passes the toolkit's threshold claims its sequence, which
// the handle then loses. Clicks, which never pass the threshold, still reach the child.
void blockWindowDrag(GtkWidget* child);

}  // namespace kestrow::commands::ui
