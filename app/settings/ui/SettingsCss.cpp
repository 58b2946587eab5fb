/*
 * Puts one style provider on the default display and gives it new text when the sheet differs from
 * the last one loaded.
 */
#include "app/settings/ui/SettingsCss.h"

#include <utility>

#include <gtk/gtk.h>

namespace kestrow::settings::ui {

void DisplayStyleSheet::load(std::string sheet) {
  GdkDisplay* display = gdk_display_get_default();
  // Returns before `loaded_` is touched, so the same sheet still loads in a later call that finds
  // a display.
  if (display == nullptr) return;
  if (provider_ == nullptr) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    provider_ = provider;
  }
  if (sheet == loaded_) return;
  gtk_css_provider_load_from_data(static_cast<GtkCssProvider*>(provider_), sheet.c_str(),
                                  static_cast<gssize>(sheet.size()));
  loaded_ = std::move(sheet);
}

}  // namespace kestrow::settings::ui
