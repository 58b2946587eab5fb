#include "app/themes/linux/GtkAppAppearance.h"

#include "app/themes/SystemColors.h"

namespace kestrow::platform {

GtkAppAppearance::GtkAppAppearance(themes::SystemAppearance& system,
                                   themes::SystemColors* systemColors, GtkSettings* settings)
    : system_(system),
      systemColors_(systemColors),
      settings_(settings != nullptr ? settings : gtk_settings_get_default()) {
  systemObserver_ = system_.changed().connect([this] {
    if (appearance_ == themes::AppearanceOverride::cleared) write();
  });
  write();
}

GtkAppAppearance::~GtkAppAppearance() { systemObserver_.disconnect(); }

void GtkAppAppearance::setAppearance(themes::AppearanceOverride appearance) {
  appearance_ = appearance;
  write();
}

bool GtkAppAppearance::isEffectivelyDark() const {
  return appearance_ == themes::AppearanceOverride::cleared
             ? system_.isDark()
             : appearance_ == themes::AppearanceOverride::dark;
}

// The toolkit first, then the colour table: switching the table rebuilds the themes, and
// observers of the rebuild may read the toolkit's setting.
void GtkAppAppearance::write() {
  const bool dark = isEffectivelyDark();
  if (settings_ != nullptr) {
    g_object_set(settings_, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  }
  if (systemColors_ != nullptr) systemColors_->setDark(dark);
}

}  // namespace kestrow::platform
