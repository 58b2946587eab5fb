#include "app/settings/ui/SettingsCss.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <gtk/gtk.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::settings::ui {

std::string cssColour(const kf::Rgba& colour) {
  const auto channel = [](double value) {
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    return std::to_string(static_cast<int>(std::lround(clamped * 255)));
  };
  const double alpha = std::isfinite(colour.alpha) ? std::clamp(colour.alpha, 0.0, 1.0) : 0.0;
  // to_chars, not printf: the process locale may write a decimal comma, which CSS refuses.
  char alphaText[32];
  const auto end =
      std::to_chars(alphaText, alphaText + sizeof alphaText, alpha, std::chars_format::fixed, 3);
  return "rgba(" + channel(colour.red) + "," + channel(colour.green) + "," + channel(colour.blue) +
         "," + std::string(alphaText, end.ptr) + ")";
}

std::string cssColour(const themes::PlatformColor& colour, double opacity) {
  const kf::Rgba drawn = themes::drawnColor(colour, themes::SystemColors::shared());
  return cssColour(drawn.withAlpha(drawn.alpha * opacity));
}

void DisplayStyleSheet::load(std::string sheet) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  if (provider_ == nullptr) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    provider_ = provider;
  }
  if (sheet == loaded_) return;
  gtk_css_provider_load_from_data(static_cast<GtkCssProvider*>(provider_), sheet.c_str(),
                                  static_cast<gssize>(sheet.size()));
  loaded_ = std::move(sheet);
}

}  // namespace kestrow::settings::ui
