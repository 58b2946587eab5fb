/*
 * A flat text button that takes its whole look from one style sheet of its own. The constructor
 * attaches the sheet's provider and connects the pointer and click signals; `applyTheme` then
 * writes the resting and the hovered colours into the sheet together. Hovering therefore just adds
 * or removes a class, and the sheet is rewritten for a new theme alone.
 */
#include "app/settings/ui/SettingsResetButton.h"

#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollermotion.h>

#include "app/settings/SettingsControlStyle.h"
#include "app/settings/ui/SettingsCss.h"

namespace kestrow::settings::ui {

SettingsResetButton::SettingsResetButton(std::string label, std::function<void()> action,
                                         themes::Theme theme)
    : action_(std::move(action)), theme_(std::move(theme)) {
  // Plain text, never markup.
  set_label(label);
  set_has_frame(false);
  // A click leaves the keyboard focus where it was.
  set_focus_on_click(false);
  set_cursor("pointer");
  set_halign(Gtk::Align::START);
  add_css_class("kestrow-reset-button");
  css_ = Gtk::CssProvider::create();
  // The provider belongs to this widget's style context and does not reach its children; the label
  // inside inherits the colour and font.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(gobj())),
                                 GTK_STYLE_PROVIDER(css_->gobj()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  motion_ = Gtk::EventControllerMotion::create();
  motion_->signal_enter().connect([this](double, double) { setHovered(true); });
  motion_->signal_leave().connect([this] { setHovered(false); });
  add_controller(motion_);
  signal_clicked().connect([this] {
    // Calling an empty function object would throw, so a button without an action ignores clicks.
    if (action_) action_();
  });
  applyTheme();
}

SettingsResetButton::~SettingsResetButton() = default;

void SettingsResetButton::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyTheme();
}

void SettingsResetButton::setHovered(bool isHovered) {
  // Repeated reports of the same state leave the class list untouched.
  if (isHovered == isHovered_) return;
  isHovered_ = isHovered;
  // The transition in the style fades the background; the text keeps its colour.
  if (isHovered_) {
    add_css_class("kestrow-hovered");
  } else {
    remove_css_class("kestrow-hovered");
  }
}

void SettingsResetButton::applyTheme() {
  const ResetButtonColours rest = resetButtonColours(theme_, false);
  // Just the background is used from the hovered colours; the text keeps the resting one.
  const ResetButtonColours hovered = resetButtonColours(theme_, true);
  // Cuts a length to whole pixels: 6.5 would give "6px".
  const auto px = [](double value) { return std::to_string(static_cast<int>(value)) + "px"; };
  // Every state of the toolkit's button looks the same: only our hover class changes it.
  css_->load_from_data(
      ".kestrow-reset-button, .kestrow-reset-button:hover, .kestrow-reset-button:active { "
      "padding: " +
      px(ResetButtonGeometry::verticalInset) + " " + px(ResetButtonGeometry::horizontalInset) +
      "; min-height: 0; min-width: 0; border: none; box-shadow: none; background-image: none; "
      "border-radius: " +
      px(ResetButtonGeometry::cornerRadius) +
      "; font-size: 11px; font-weight: 500; color: " + cssColour(rest.text) +
      "; background-color: " + cssColour(rest.background) + "; transition: background-color " +
      std::to_string(static_cast<int>(ResetButtonGeometry::fadeSeconds * 1000)) +
      "ms ease-in-out; }\n.kestrow-reset-button.kestrow-hovered { background-color: " +
      cssColour(hovered.background) + "; }");
}

}  // namespace kestrow::settings::ui
