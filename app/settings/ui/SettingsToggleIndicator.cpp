/*
 * Paints a round marker and keeps its tooltip and accessible label on the text for the current
 * state. A click only runs the stored action; the picture changes once `setEnabled` stores a new
 * state. `draw` works out its colours from `theme_` and `isEnabled_` each time, so the setters
 * store first and then call `redraw`.
 */
#include "app/settings/ui/SettingsToggleIndicator.h"

#include <numbers>
#include <utility>

#include <gtk/gtk.h>

#include "app/settings/SettingsControlStyle.h"

namespace kestrow::settings::ui {

SettingsToggleIndicator::SettingsToggleIndicator(bool isEnabled, std::function<void()> action,
                                                 std::string helpEnabled, std::string helpDisabled,
                                                 themes::Theme theme)
    : BorderlessDrawnButton("kestrow-toggle-indicator", static_cast<int>(IndicatorGeometry::square),
                            static_cast<int>(IndicatorGeometry::square)),
      isEnabled_(isEnabled),
      action_(std::move(action)),
      helpEnabled_(std::move(helpEnabled)),
      helpDisabled_(std::move(helpDisabled)),
      theme_(std::move(theme)) {
  // A click leaves the keyboard focus where it was.
  set_focus_on_click(false);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  signal_clicked().connect([this] {
    // Calling an empty `std::function` would throw, so a marker without an action ignores clicks.
    if (action_) action_();
  });
  applyHelp();
}

SettingsToggleIndicator::~SettingsToggleIndicator() = default;

void SettingsToggleIndicator::setEnabled(bool isEnabled) {
  // An unchanged state causes neither a repaint nor an accessibility update.
  if (isEnabled == isEnabled_) return;
  isEnabled_ = isEnabled;
  applyHelp();
  redraw();
}

void SettingsToggleIndicator::setHelp(std::string helpEnabled, std::string helpDisabled) {
  helpEnabled_ = std::move(helpEnabled);
  helpDisabled_ = std::move(helpDisabled);
  applyHelp();
}

void SettingsToggleIndicator::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  redraw();
}

// The reference is to a member, so a later `setHelp` changes the text behind it.
const std::string& SettingsToggleIndicator::help() const {
  return isEnabled_ ? helpEnabled_ : helpDisabled_;
}

void SettingsToggleIndicator::applyHelp() {
  // Plain text: names and prefixes such as "&" must not be read as markup.
  set_tooltip_text(help());
  // The closing -1 ends the variadic property list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 help().c_str(), -1);
}

void SettingsToggleIndicator::draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width,
                                   int height) {
  const IndicatorPaint paint = indicatorPaint(theme_, isEnabled_);
  const double radius = IndicatorGeometry::diameter / 2;
  // Dividing by 2.0 keeps the half: a width of 25 gives 12.5, not 12.
  const double centreX = width / 2.0;
  const double centreY = height / 2.0;
  if (paint.fill) {
    cairo->arc(centreX, centreY, radius, 0, 2 * std::numbers::pi);
    cairo->set_source_rgba(paint.fill->red, paint.fill->green, paint.fill->blue, paint.fill->alpha);
    // `fill` also clears the path, so the ring needs an arc of its own.
    cairo->fill();
  }
  // Inside the edge: the stroke's middle runs half its width in from the circle.
  cairo->arc(centreX, centreY, radius - IndicatorGeometry::ringWidth / 2, 0, 2 * std::numbers::pi);
  cairo->set_line_width(IndicatorGeometry::ringWidth);
  cairo->set_source_rgba(paint.ring.red, paint.ring.green, paint.ring.blue, paint.ring.alpha);
  cairo->stroke();
}

}  // namespace kestrow::settings::ui
