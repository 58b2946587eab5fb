#pragma once

#include <gtk/gtk.h>
#include <sigc++/connection.h>

#include "app/themes/SystemAppearance.h"

namespace kestrow::themes {
class SystemColors;
}

namespace kestrow::platform {

// The application-wide appearance on GTK: the "gtk-application-prefer-dark-theme" setting,
// which every window, dialog and stock widget of the process follows. Cleared means the
// desktop's choice: the setting takes `system`'s value and keeps in step with it.
//
// The named system colours follow the same effective appearance: when given `systemColors`,
// its light or dark table is switched with the setting, so a theme built from system colours
// draws dark in a dark application on a light desktop (and the other way round).
//
// Main thread. Borrows `system`, `systemColors` and the settings object (by default the
// default display's), which must outlive the adapter.
class GtkAppAppearance final : public themes::AppAppearance {
 public:
  explicit GtkAppAppearance(themes::SystemAppearance& system,
                            themes::SystemColors* systemColors = nullptr,
                            GtkSettings* settings = nullptr);
  ~GtkAppAppearance() override;
  GtkAppAppearance(const GtkAppAppearance&) = delete;
  GtkAppAppearance& operator=(const GtkAppAppearance&) = delete;

  void setAppearance(themes::AppearanceOverride appearance) override;
  [[nodiscard]] themes::AppearanceOverride appearance() const { return appearance_; }
  // Whether the application draws dark now: the forced side, else the desktop's.
  [[nodiscard]] bool isEffectivelyDark() const;

 private:
  void write();

  themes::SystemAppearance& system_;
  themes::SystemColors* systemColors_;
  GtkSettings* settings_;
  themes::AppearanceOverride appearance_ = themes::AppearanceOverride::cleared;
  sigc::connection systemObserver_;
};

}  // namespace kestrow::platform
