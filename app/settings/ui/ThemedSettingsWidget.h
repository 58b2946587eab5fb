#pragma once

#include "app/themes/Theme.h"

namespace Gtk {
class Widget;
}

namespace kestrow::settings::ui {

// A settings widget that draws with its own copy of the theme. The open settings walk their
// widgets when the current theme changes and hand each one the new theme, so a widget only
// recolours itself (its parts that are themselves such widgets are reached by the walk too).
class ThemedSettingsWidget {
 public:
  virtual ~ThemedSettingsWidget() = default;
  virtual void setTheme(themes::Theme theme) = 0;
};

// Hands `theme` to `root` and every widget under it (popovers included) that is a
// `ThemedSettingsWidget`, parents before their children. Main thread.
void applyThemeToTree(Gtk::Widget& root, const themes::Theme& theme);

}  // namespace kestrow::settings::ui
