/*
 * Builds one CSS text from the theme's secondary, tertiary and failure colours and loads it into a
 * single sheet that each caller shares. Widgets take part by carrying the class names used in the
 * selectors, so a class renamed in a row view must be renamed here too.
 */
#include "app/settings/markup/ui/MarkupRowCss.h"

#include <string>

#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "app/settings/ui/SettingsCss.h"

namespace kestrow::settings::ui {

namespace {

std::string markupRowStyleSheet(const themes::Theme& theme) {
  const std::string secondary = cssColour(theme.secondary, 1.0);
  // The border is there at rest, 1px and transparent, so the error rule only has to change its
  // colour and the field keeps its size when an entry is refused.
  return ".kestrow-prefix-field { min-width: 24px; min-height: 0; padding: 2px 4px; margin: 0; "
         "border: 1px solid transparent; border-radius: 5px; box-shadow: none; outline: none; "
         "background-color: " +
         cssColour(theme.secondary, 0.08) + "; color: " + secondary +
         "; font-family: monospace; font-weight: 500; font-size: 13px; }\n"
         ".kestrow-prefix-field.kestrow-error { border-color: " +
         cssColour(theme.completionFailure, 1.0) +
         "; }\n"
         ".kestrow-row-symbol, .kestrow-row-symbol:hover, .kestrow-row-symbol:active { padding: "
         "0; margin: 0; min-width: 24px; min-height: 24px; border: none; box-shadow: none; "
         "background: none; color: " +
         secondary +
         "; }\n"
         ".kestrow-row-handle { color: " +
         cssColour(theme.tertiary, 1.0) +
         "; }\n"
         ".kestrow-row-letter { font-family: monospace; font-weight: 500; font-size: 13px; "
         "color: " +
         secondary +
         "; }\n"
         ".kestrow-row-message { font-size: 11px; color: " +
         cssColour(theme.completionFailure, 1.0) + "; }\n";
}

}  // namespace

void useMarkupRowCss(const themes::Theme& theme) {
  // Created on the first call and reused by the later ones, so a second row adds no second sheet.
  static DisplayStyleSheet sheet;
  sheet.load(markupRowStyleSheet(theme));
}

}  // namespace kestrow::settings::ui
