#include "app/settings/ui/ControlNaming.h"

#include <gtk/gtk.h>

namespace kestrow::settings::ui {

namespace {

constexpr const char* controlDescribedKey = "kestrow-described-value";

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

// A menu button labels its inner button by the widgets of its shown text, and a screen reader
// prefers those to the label: the name would read the value again, and change with it. Dropped,
// the label set above is the name; a menu button sets them again with each new text.
void dropLabellingWidgets(Gtk::Widget& button) {
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
}

}  // namespace

Gtk::Widget* focusedButtonOf(Gtk::Widget& outer) {
  for (Gtk::Widget* child = outer.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    if (GTK_IS_BUTTON(child->gobj())) return child;
  }
  return nullptr;
}

void nameControl(Gtk::Widget& outer, const std::string& label) {
  setAccessibleLabel(outer, label);
  if (Gtk::Widget* button = focusedButtonOf(outer); button != nullptr) {
    setAccessibleLabel(*button, label);
    dropLabellingWidgets(*button);
  }
}

void describeControlValue(Gtk::Widget& outer, const std::string& value) {
  GObject* object = G_OBJECT(outer.gobj());
  const auto* shown = static_cast<const char*>(g_object_get_data(object, controlDescribedKey));
  // Before the check: the shown text may have been set again with the same value.
  if (Gtk::Widget* button = focusedButtonOf(outer); button != nullptr) {
    dropLabellingWidgets(*button);
  }
  if (shown != nullptr && value == shown) return;
  g_object_set_data_full(object, controlDescribedKey, g_strdup(value.c_str()), g_free);
  gtk_accessible_update_property(GTK_ACCESSIBLE(outer.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 value.c_str(), -1);
  if (Gtk::Widget* button = focusedButtonOf(outer); button != nullptr) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, value.c_str(), -1);
  }
}

std::string titleAsName(const std::string& title) {
  std::string name = title;
  while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
  return name;
}

}  // namespace kestrow::settings::ui
