/*
 * A label that follows two sources: the message property sets its text and visibility, and the
 * current theme sets its colour through a CSS provider of its own. The `TransientMessage` member
 * works on the same property, so when the message is cleared the line hides through the ordinary
 * change signal.
 */
#include "app/capture/ui/ErrorLine.h"

#include <charconv>
#include <cmath>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"

namespace kestrow::capture::ui {

namespace {

// Channels are clamped to 0–1 and scaled to whole bytes, so 0.5 becomes 128. A NaN channel counts
// as 0 but a NaN alpha as 1, which keeps the text visible.
std::string cssRgba(const kf::Rgba& colour) {
  const auto channel = [](double value) {
    const double clamped = std::isnan(value) ? 0.0 : std::fmin(1.0, std::fmax(0.0, value));
    return std::to_string(static_cast<int>(std::lround(clamped * 255)));
  };
  // to_chars, not printf: the process locale may write a decimal comma, which CSS refuses.
  char alpha[32];
  const double clampedAlpha =
      std::isnan(colour.alpha) ? 1.0 : std::fmin(1.0, std::fmax(0.0, colour.alpha));
  const auto end = std::to_chars(alpha, alpha + sizeof alpha, clampedAlpha).ptr;
  return "rgba(" + channel(colour.red) + "," + channel(colour.green) + "," + channel(colour.blue) +
         "," + std::string(alpha, end) + ")";
}

}  // namespace

ErrorLine::ErrorLine(kf::Property<std::optional<kf::Text>>& message, double dismissAfter)
    : message_(message), dismissal_(message, dismissAfter), colour_(Gtk::CssProvider::create()) {
  add_css_class("kestrow-error-line");
  set_xalign(0);
  set_wrap(false);
  set_ellipsize(Pango::EllipsizeMode::END);
  get_style_context()->add_provider(colour_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  applyColour();
  themeConnection_ = themes::ThemeManager::shared().currentThemeChanged().connect(
      sigc::mem_fun(*this, &ErrorLine::applyColour));
  messageConnection_ = message_.changed().connect(sigc::mem_fun(*this, &ErrorLine::messageChanged));
  // Shows a message that was set before the line existed, or hides the line if there is none.
  messageChanged();
}

ErrorLine::~ErrorLine() {
  messageConnection_.disconnect();
  themeConnection_.disconnect();
}

void ErrorLine::applyColour() {
  const themes::Theme theme = themes::ThemeManager::shared().currentTheme();
  const kf::Rgba colour =
      themes::drawnColor(theme.completionFailure, themes::SystemColors::shared());
  // Loading replaces the provider's earlier rules, so theme changes don't pile up.
  colour_->load_from_data("label.kestrow-error-line { color: " + cssRgba(colour) +
                          "; font-size: smaller; padding: 2px 8px; }");
}

void ErrorLine::messageChanged() {
  const auto& shown = message_.get();
  set_visible(shown.has_value());
  if (!shown) {
    set_text("");
    return;
  }
  set_text(kf::toUtf8(*shown));
  // Assistive technology is given the same text as the accessible label.
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 get_text().c_str(), -1);
}

}  // namespace kestrow::capture::ui
