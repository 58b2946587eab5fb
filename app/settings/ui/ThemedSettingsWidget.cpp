#include "app/settings/ui/ThemedSettingsWidget.h"

#include <glibmm/objectbase.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace kestrow::settings::ui {

namespace {

void applyBelow(GtkWidget* widget, const themes::Theme& theme) {
  // Only widgets made on the C++ side carry a wrapper; asking for it never makes one.
  if (auto* themed = dynamic_cast<ThemedSettingsWidget*>(
          Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)))) {
    themed->setTheme(theme);
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    applyBelow(child, theme);
  }
}

}  // namespace

void applyThemeToTree(Gtk::Widget& root, const themes::Theme& theme) {
  applyBelow(root.gobj(), theme);
}

}  // namespace kestrow::settings::ui
