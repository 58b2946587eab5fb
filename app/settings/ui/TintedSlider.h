#pragma once

#include <string>

#include <gtkmm/scale.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kestrow::settings::ui {

// A horizontal appearance slider: its filled part and knob in the theme's secondary colour, the
// pointing-hand cursor over it, no value drawn beside it. The wheel over it scrolls the view
// around it instead: a turn of the wheel meant for the page or popover would otherwise change
// whichever setting passes under the pointer; dragging, clicks and the keys still move it.
// `name` is what a screen reader hears. Main thread.
class TintedSlider : public Gtk::Scale, public ThemedSettingsWidget {
 public:
  TintedSlider(double lower, double upper, double step, const std::string& name,
               themes::Theme theme);

  // Every tinted slider takes the colour of the theme handed last: they all show the current
  // theme.
  void setTheme(themes::Theme theme) override;
};

}  // namespace kestrow::settings::ui
