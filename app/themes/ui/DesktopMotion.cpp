#include "app/themes/ui/DesktopMotion.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace kestrow::themes::ui {

bool desktopAnimationsEnabled(Gtk::Widget& widget) {
  gboolean enabled = TRUE;
  g_object_get(gtk_widget_get_settings(widget.gobj()), "gtk-enable-animations", &enabled, nullptr);
  return enabled != FALSE;
}

}  // namespace kestrow::themes::ui
