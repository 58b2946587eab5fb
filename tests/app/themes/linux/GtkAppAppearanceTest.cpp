/*
 * Drives the GTK appearance through forced and cleared overrides while a fake desktop switches
 * between light and dark. After each step, GTK's dark theme setting, the system colour table and
 * the appearance's own answer must agree.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/themes/SystemColors.h"
#include "app/themes/linux/GtkAppAppearance.h"

namespace kestrow::platform {
namespace {

using themes::AppearanceOverride;

class FakeSystemAppearance final : public themes::SystemAppearance {
 public:
  [[nodiscard]] bool isDark() const override { return dark_; }
  void switchTo(bool dark) {
    // Set before the signal goes out, so a listener that asks isDark() gets the new value. The
    // signal is sent even if the value stays the same.
    dark_ = dark;
    changed_.emit();
  }

 private:
  bool dark_ = false;
};

bool prefersDark() {
  // A gboolean is as wide as an int, so g_object_get needs a variable of that type and not a bool.
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

// The toolkit's setting and the system colour table both follow the effective appearance.
TEST(GtkAppAppearance, forcesASideOrKeepsInStepWithTheDesktop) {
  gtk_init();
  FakeSystemAppearance desktop;
  themes::SystemColors colors;
  // Starts on the wrong side on purpose: the table can only be light below if constructing the
  // appearance brought it into line.
  colors.setDark(true);
  GtkAppAppearance appearance(desktop, &colors);
  EXPECT_FALSE(prefersDark()) << "cleared at first: the light desktop";
  EXPECT_FALSE(colors.isDark());

  // Each row sets an override, switches the desktop, or both, and an empty field leaves that side
  // alone. State carries over between rows, so their order matters.
  struct Step {
    const char* name;
    std::optional<AppearanceOverride> set;
    std::optional<bool> desktopDark;
    bool dark;
  };
  const Step steps[] = {
      {"forced dark", AppearanceOverride::dark, std::nullopt, true},
      {"a forced side ignores the desktop", std::nullopt, false, true},
      {"cleared takes the desktop's", AppearanceOverride::cleared, std::nullopt, false},
      {"and keeps in step with it", std::nullopt, true, true},
      {"forced light on a dark desktop", AppearanceOverride::light, std::nullopt, false},
      {"still light after switches", std::nullopt, false, false},
      {"still light after switches", std::nullopt, true, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.set) appearance.setAppearance(*step.set);
    if (step.desktopDark) desktop.switchTo(*step.desktopDark);
    EXPECT_EQ(prefersDark(), step.dark);
    EXPECT_EQ(colors.isDark(), step.dark);
    EXPECT_EQ(appearance.isEffectivelyDark(), step.dark);
  }
}

}  // namespace
}  // namespace kestrow::platform
