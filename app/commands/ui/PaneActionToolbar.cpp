/*
 * Builds a one-button bar in the constructor: an untargetable spacer pushes the button to the
 * right end, and the label is filled in by setTheme. Label colour goes from the theme through
 * drawnColor and hexColour into Pango markup, so a theme change means writing the markup again.
 */
#include "app/commands/ui/PaneActionToolbar.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include <glibmm/markup.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>

#include "app/commands/ui/ToolbarButtonStyles.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "app/themes/ThemeManager.h"

namespace kestrow::commands::ui {

namespace {

// "#rrggbb" for Pango markup, which takes no alpha.
std::string hexColour(const kf::Rgba& colour) {
  const auto channel = [](double value) {
    // Clamps before scaling, so each channel fits two hex digits: 0.5 gives 127.5, rounded to 128,
    // printed as 80. A NaN channel becomes 0, since fmax returns its other argument.
    return static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, value)) * 255));
  };
  // Exactly "#", six digits and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(colour.red), channel(colour.green),
                channel(colour.blue));
  return text;
}

}  // namespace

std::string markupSpan(const char* text, int points, const char* weight, const kf::Rgba& colour) {
  // Only `text` is escaped; `weight` goes into the attribute as it stands, so it must hold no
  // quote or markup.
  return "<span size='" + std::to_string(points) + "pt' weight='" + weight + "' foreground='" +
         hexColour(colour) + "'>" + Glib::Markup::escape_text(text).raw() + "</span>";
}

PaneActionToolbar::PaneActionToolbar(Action action)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), label_(action.label) {
  // The stretch before the button takes no clicks: they go on to the note below.
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  spacer->set_can_target(false);
  append(*spacer);
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);
  set_hexpand(true);
  set_halign(Gtk::Align::FILL);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(action.iconName);
  buttonContent_.append(*icon);
  buttonContent_.append(text_);
  buttonContent_.set_margin_start(4);
  buttonContent_.set_margin_end(4);
  button_.set_child(buttonContent_);
  button_.set_has_frame(false);
  button_.set_cursor("pointer");
  toolbarPill(GTK_WIDGET(button_.gobj()));
  button_.set_tooltip_text(action.tooltip);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 action.label, -1);
  // Calling an empty std::function would throw, so an action without a callback does nothing.
  button_.signal_clicked().connect([onClick = std::move(action.onClick)] {
    if (onClick) onClick();
  });
  append(button_);
  // Later themes must be passed to setTheme by the owner. It reads `label_` again, a borrowed
  // pointer, so the label's characters must outlive the toolbar.
  setTheme(themes::ThemeManager::shared().currentTheme());
}

void PaneActionToolbar::setTheme(const themes::Theme& theme) {
  const kf::Rgba colour = themes::drawnColor(theme.renderedText, themes::SystemColors::shared());
  text_.set_markup(markupSpan(label_, 13, "500", colour));
}

}  // namespace kestrow::commands::ui
