#pragma once

#include <gtk/gtk.h>
#include <sigc++/connection.h>

#include "app/themes/SystemAppearance.h"

namespace kestrow::platform {

// The application-wide appearance on GTK: the "gtk-application-prefer-dark-theme" setting,
// which every window, dialog and stock widget of the process follows. Cleared means the
// desktop's choice: the setting takes `system`'s value and keeps in step with it.
//
// Main thread. Borrows `system` and the settings object (by default the default display's),
// which must outlive the adapter.
class GtkAppAppearance final : public themes::AppAppearance {
 public:
  explicit GtkAppAppearance(themes::SystemAppearance& system, GtkSettings* settings = nullptr);
  ~GtkAppAppearance() override;
  GtkAppAppearance(const GtkAppAppearance&) = delete;
  GtkAppAppearance& operator=(const GtkAppAppearance&) = delete;

  void setAppearance(themes::AppearanceOverride appearance) override;
  [[nodiscard]] themes::AppearanceOverride appearance() const { return appearance_; }

 private:
  void write();

  themes::SystemAppearance& system_;
  GtkSettings* settings_;
  themes::AppearanceOverride appearance_ = themes::AppearanceOverride::cleared;
  sigc::connection systemObserver_;
};

}  // namespace kestrow::platform
