/*
 * Lays out two labels in a horizontal box and colours them through a style provider that the row
 * owns. The constructor loads the first colours by way of setTheme(), and later themes reload the
 * same provider.
 */
#include "app/shortcuts/ui/BuiltInKeyRow.h"

#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include "app/settings/ui/SettingsCss.h"

namespace kestrow::shortcuts::ui {

void BuiltInKeyRow::setTheme(themes::Theme theme) {
  // Loading replaces the provider's earlier rules, so theme changes do not pile up.
  css_->load_from_data(
      ".kestrow-built-in-name { color: " + settings::ui::cssColour(theme.renderedText, 1.0) +
      "; }\n.kestrow-built-in-keys { color: " + settings::ui::cssColour(theme.secondary, 1.0) +
      "; }\n");
}

BuiltInKeyRow::BuiltInKeyRow(const std::string& name, const std::string& keys, themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
  name_.set_text(name);
  name_.set_xalign(0);
  name_.set_hexpand(true);
  name_.set_ellipsize(Pango::EllipsizeMode::END);
  // Without a natural width of its own the name gives way to the keys.
  name_.set_width_chars(1);
  name_.add_css_class("kestrow-built-in-name");
  append(name_);
  keys_.set_text(keys);
  keys_.set_xalign(1);
  keys_.add_css_class("kestrow-built-in-keys");
  append(keys_);
  // Must exist before setTheme(), which loads into it.
  css_ = Gtk::CssProvider::create();
  setTheme(std::move(theme));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  for (GtkWidget* widget : {GTK_WIDGET(name_.gobj()), GTK_WIDGET(keys_.gobj())}) {
    // A provider added to a widget's own style context styles that widget alone, so each label
    // needs it separately.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(css_->gobj()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}

BuiltInKeyRow::~BuiltInKeyRow() = default;

}  // namespace kestrow::shortcuts::ui
