/*
 * Takes the appearance through forced dark, cleared and forced light while a fake desktop switches
 * sides, and reads each result back from GTK's default settings.
 */
#include <gtest/gtest.h>

#include "platform/linux/GtkAppAppearance.h"

namespace kestrow::platform {
namespace {

using themes::AppearanceOverride;

class FakeSystemAppearance final : public themes::SystemAppearance {
 public:
  [[nodiscard]] bool isDark() const override { return dark_; }
  void switchTo(bool dark) {
    // Stored before the notice, so a listener that calls isDark gets the new side.
    dark_ = dark;
    changed_.emit();
  }

 private:
  bool dark_ = false;
};

bool prefersDark() {
  // g_object_get writes a gboolean, which is wider than bool, so it needs a variable of that type.
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

TEST(GtkAppAppearance, forcesASideOrKeepsInStepWithTheDesktop) {
  // The default settings belong to a display, so GTK has to be initialised before they are read.
  gtk_init();
  FakeSystemAppearance desktop;
  GtkAppAppearance appearance(desktop);

  appearance.setAppearance(AppearanceOverride::dark);
  EXPECT_TRUE(prefersDark());
  desktop.switchTo(false);
  EXPECT_TRUE(prefersDark()) << "a forced side ignores the desktop";

  appearance.setAppearance(AppearanceOverride::cleared);
  EXPECT_FALSE(prefersDark());
  desktop.switchTo(true);
  EXPECT_TRUE(prefersDark());

  appearance.setAppearance(AppearanceOverride::light);
  EXPECT_FALSE(prefersDark());
  desktop.switchTo(false);
  desktop.switchTo(true);
  EXPECT_FALSE(prefersDark());
  EXPECT_EQ(appearance.appearance(), AppearanceOverride::light);
}

}  // namespace
}  // namespace kestrow::platform
