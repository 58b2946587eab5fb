/*
 * Turns the application's chosen appearance into GTK's dark-theme preference. A cleared choice
 * follows the system's value, also when that changes later; an explicit choice ignores such
 * changes. Nothing is written at construction, so the setting keeps its value until the first
 * choice or system change.
 */
#include "platform/linux/GtkAppAppearance.h"

namespace kestrow::platform {

GtkAppAppearance::GtkAppAppearance(themes::SystemAppearance& system, GtkSettings* settings)
    : system_(system), settings_(settings != nullptr ? settings : gtk_settings_get_default()) {
  systemObserver_ = system_.changed().connect([this] {
    if (appearance_ == themes::AppearanceOverride::cleared) write();
  });
}

// The observer captures `this`, and `system_` outlives this object.
GtkAppAppearance::~GtkAppAppearance() { systemObserver_.disconnect(); }

void GtkAppAppearance::setAppearance(themes::AppearanceOverride appearance) {
  appearance_ = appearance;
  write();
}

void GtkAppAppearance::write() {
  if (settings_ == nullptr) return;  // no display: nothing draws
  const bool dark = appearance_ == themes::AppearanceOverride::cleared
                        ? system_.isDark()
                        : appearance_ == themes::AppearanceOverride::dark;
  g_object_set(settings_, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace kestrow::platform
