/*
 * Builds the style text of the export screens as one string and hands it to a display-wide sheet.
 * The theme supplies the text and line colours, the desktop supplies the accent, link and two icon
 * colours where it has them, and fixed constants supply the status colours. Colours are turned
 * into text while the string is built, so a changed theme or accent shows only after the sheet is
 * built and loaded again. Widgets pick up a rule by carrying its class name, which makes the names
 * here a contract with the widget code. Several rules rely on selector weight or on their order in
 * the string to win over others.
 */
#include "app/export/settings/ui/ExportSettingsCss.h"

#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "app/export/settings/ExportChooserPresentation.h"
#include "app/export/settings/ExportDestinationFields.h"
#include "app/settings/ui/SettingsCss.h"
#include "app/themes/SystemColors.h"

namespace kestrow::exporting::ui {

namespace {

using settings::ui::cssColour;

// Gives the colour as CSS text at the stated opacity, so that one base colour serves both as solid
// text and as a faint fill.
std::string tinted(const kf::Rgba& colour, double opacity) {
  return cssColour(colour.withAlpha(opacity));
}

// A state class: its text and dot in the colour, its background tinted.
std::string toneRules(const std::string& name, const kf::Rgba& colour, double tint) {
  // The solid form colours both the text and the dot; the fills below use the same colour at a
  // lower opacity.
  const std::string solid = cssColour(colour);
  // With the name "green", the joined selector ".kestrow-export-pill.kestrow-export-tone-green"
  // needs both classes on one widget, while the dot rule, with its space, matches a dot anywhere
  // inside the toned widget. Status boxes take a fixed 0.1 fill and ignore the tint argument,
  // which reaches only pills and effort labels.
  return ".kestrow-export-tone-" + name + " { color: " + solid +
         "; }\n.kestrow-export-pill.kestrow-export-tone-" + name +
         ", .kestrow-export-effort.kestrow-export-tone-" + name +
         " { background-color: " + tinted(colour, tint) +
         "; }\n.kestrow-export-status.kestrow-export-tone-" + name +
         " { background-color: " + tinted(colour, 0.1) + "; }\n.kestrow-export-tone-" + name +
         " .kestrow-export-dot { background-color: " + solid +
         "; }\nbutton.kestrow-export-tinted.kestrow-export-tone-" + name + " { color: " + solid +
         "; }\n";
}

}  // namespace

// Looks the colour up on each call and falls back to an opaque blue (10, 132, 255) when the
// desktop reports none, so callers need no fallback of their own.
kf::Rgba exportAccentColor() {
  return themes::SystemColors::shared()
      .color(u"controlAccentColor")
      .value_or(opaqueColor(10, 132, 255));
}

std::string exportSettingsStyleSheet(const themes::Theme& theme) {
  // The three text roles are written at full opacity; lines and fills reuse the secondary colour
  // at low opacity, so they follow the theme too.
  const std::string primary = cssColour(theme.renderedText, 1.0);
  const std::string secondary = cssColour(theme.secondary, 1.0);
  const std::string tertiary = cssColour(theme.tertiary, 1.0);
  const std::string hairline = cssColour(theme.secondary, 0.18);
  const std::string tint = cssColour(theme.secondary, 0.08);
  const kf::Rgba accent = exportAccentColor();
  // Falls back to the accent, which has its own fallback, so there is a link colour even when the
  // desktop names neither.
  const std::string link =
      cssColour(themes::SystemColors::shared().color(u"linkColor").value_or(accent));
  const std::string fade =
      "transition: background-color 150ms ease-in-out, border-color 150ms "
      "ease-in-out, opacity 150ms ease-in-out;";
  std::string sheet;
  sheet += ".kestrow-export-primary { color: " + primary + "; }\n";
  sheet += ".kestrow-export-secondary { color: " + secondary + "; }\n";
  sheet += ".kestrow-export-tertiary { color: " + tertiary + "; }\n";
  sheet += ".kestrow-export-caption { font-size: 11px; }\n";
  sheet += ".kestrow-export-caption2 { font-size: 10px; }\n";
  sheet += ".kestrow-export-callout { font-size: 13px; }\n";
  sheet += ".kestrow-export-title3 { font-size: 17px; }\n";
  sheet += ".kestrow-export-medium { font-weight: 500; }\n";
  sheet += ".kestrow-export-semibold { font-weight: 600; }\n";
  sheet += ".kestrow-export-bold { font-weight: 700; }\n";
  sheet += ".kestrow-export-mono { font-family: monospace; }\n";
  // Ghost buttons: a hairline (none when subtle), a tint while hovered, faded while pressed.
  sheet +=
      "button.kestrow-export-ghost { font-size: 12px; padding: 4px 11px; min-height: 0; "
      "min-width: 0; border-radius: 7px; border: 1px solid " +
      hairline + "; background: " + cssColour(theme.secondary, 0.0) +
      "; box-shadow: none; outline: none; color: " + primary + "; " + fade + " }\n";
  // The border turns transparent instead of being removed: its 1px still takes up space, so subtle
  // and ordinary ghost buttons keep the same size.
  sheet +=
      "button.kestrow-export-ghost.kestrow-export-subtle { border-color: transparent; "
      "color: " +
      secondary + "; }\n";
  // The resting background is the secondary colour at zero opacity, so the fade into this tint
  // changes opacity and not hue.
  sheet += "button.kestrow-export-ghost:hover { background-color: " + tint + "; }\n";
  sheet += "button.kestrow-export-ghost:active { opacity: 0.65; }\n";
  sheet += "button.kestrow-export-ghost:disabled { opacity: 0.45; }\n";
  // Pills and status boxes.
  sheet += ".kestrow-export-pill { padding: 2px 9px; border-radius: 999px; }\n";
  // A radius of half the 6px size makes the dot a circle.
  sheet += ".kestrow-export-dot { min-width: 6px; min-height: 6px; border-radius: 3px; }\n";
  sheet += ".kestrow-export-effort { padding: 2px 8px; border-radius: 999px; }\n";
  sheet +=
      ".kestrow-export-images { padding: 2px 8px; border-radius: 999px; background-color: " + tint +
      "; color: " + secondary + "; }\n";
  sheet += ".kestrow-export-status { padding: 7px 10px; border-radius: 6px; }\n";
  // Each name passed here becomes the end of a class name, as in "kestrow-export-tone-green";
  // renaming one means changing the widgets that set it.
  sheet += toneRules("green", readyGreen, 0.14);
  sheet += toneRules("amber", attentionAmber, 0.14);
  sheet += toneRules("pill-red", failedPillRed, 0.14);
  sheet += toneRules("red", failureTextRed, 0.14);
  sheet += toneRules("blue", effortColor(SetupEffort::quick), 0.14);
  // Only size and padding are set here; the text colour comes from the tone rules, so the button
  // needs a tone class as well.
  sheet += "button.kestrow-export-tinted { min-height: 0; padding: 2px 8px; font-size: 11px; }\n";
  sheet += "button.kestrow-export-tinted:disabled { opacity: 0.5; }\n";
  // Cards and frames: a hairline inside a 6-point rounded rectangle.
  sheet += ".kestrow-export-card { padding: 12px 14px; border-radius: 6px; border: 1px solid " +
           hairline + "; }\n";
  sheet += ".kestrow-export-frame { padding: 12px; border-radius: 6px; border: 1px solid " +
           hairline + "; }\n";
  // The setup's More Options card and the hairline over its footer.
  sheet +=
      ".kestrow-export-more-options { border-radius: 6px; border: 1px solid " + hairline + "; }\n";
  sheet +=
      "button.kestrow-export-more-options-header { padding: 0; border-radius: 6px; "
      "box-shadow: none; background: none; }\n";
  sheet += ".kestrow-export-footer { padding-top: 8px; border-top: 1px solid " + tint + "; }\n";
  sheet +=
      "button.kestrow-export-chooser-card { padding: 12px; border-radius: 6px; border: 1px "
      "solid " +
      hairline + "; background: " + cssColour(theme.secondary, 0.0) +
      "; box-shadow: none; outline: none; " + fade + " }\n";
  // Only the border's colour changes, not its width, so the card's content does not shift under
  // the pointer.
  sheet += "button.kestrow-export-chooser-card:hover { background-color: " + tint +
           "; border-color: " + cssColour(accent) + "; }\n";
  sheet +=
      ".kestrow-export-welcome-header { padding: 24px 16px; border-radius: 6px; "
      "background-color: " +
      tint + "; }\n";
  sheet +=
      ".kestrow-export-icon-tile { min-width: 46px; min-height: 46px; border-radius: 12px; "
      "background-color: " +
      cssColour(accent) + "; color: white; }\n";
  sheet +=
      ".kestrow-export-badge { min-width: 22px; min-height: 22px; border-radius: 11px; "
      "background-color: " +
      cssColour(accent) + "; color: white; font-size: 11px; font-weight: 700; }\n";
  // Back link: link-coloured, no chrome.
  sheet +=
      "button.kestrow-export-back { padding: 0; min-height: 0; background: none; border: "
      "none; box-shadow: none; color: " +
      link + "; }\n";
  // Styled fields: the plain entry on a tinted, outlined 4-point box.
  sheet +=
      ".kestrow-export-field { padding: 4px 8px; border-radius: 4px; background-color: " + tint +
      "; border: 1px solid " + cssColour(theme.secondary, 0.3) + "; }\n";
  // The surrounding field draws the box, so the entry or text view inside loses its own
  // background, border and padding; otherwise two boxes would show.
  sheet +=
      ".kestrow-export-field entry, .kestrow-export-field text, entry.kestrow-export-entry { "
      "background: none; border: none; box-shadow: none; outline: none; min-height: 0; "
      "padding: 0; color: " +
      primary + "; }\n";
  sheet +=
      ".kestrow-export-field entry placeholder, entry.kestrow-export-entry placeholder, "
      ".kestrow-export-field text placeholder { color: " +
      tertiary + "; }\n";
  sheet += ".kestrow-export-info-icon { color: " +
           cssColour(themes::SystemColors::shared().color(u"systemBlue").value_or(accent)) +
           "; }\n";
  sheet += ".kestrow-export-warning-icon { color: " +
           cssColour(themes::SystemColors::shared()
                         .color(u"systemYellow")
                         .value_or(opaqueColor(255, 204, 0))) +
           "; }\n";
  // Setup step boxes: a hairline frame; the current or highlighted step in the accent colour
  // with a faint accent fill.
  const std::string accentColour = cssColour(accent);
  const std::string accentTint = cssColour(accent.withAlpha(0.05));
  sheet += ".kestrow-export-step { border-radius: 6px; border: 1px solid " + hairline +
           "; background-color: transparent; " + fade + " }\n";
  // Two classes on one widget outweigh the single-class step rule, so this frame and fill win
  // while either state class is set.
  sheet +=
      ".kestrow-export-step.kestrow-export-step-current, "
      ".kestrow-export-step.kestrow-export-step-highlighted { border: 1.5px solid " +
      accentColour + "; background-color: " + accentTint + "; }\n";
  sheet += ".kestrow-export-step-header { padding: 11px 14px; }\n";
  // The left padding of 47px covers the header's 14px padding and the 22px circle and leaves 11px,
  // which sets the content in past the circle.
  sheet += ".kestrow-export-step-content { padding: 0 14px 14px 47px; }\n";
  sheet +=
      ".kestrow-export-step-circle { min-width: 22px; min-height: 22px; border-radius: 11px; "
      "background-color: " +
      cssColour(theme.secondary, 0.1) + "; color: " + secondary + "; }\n";
  sheet += ".kestrow-export-step-current .kestrow-export-step-circle { background-color: " +
           accentColour + "; color: white; }\n";
  // Must stay after the current-step rule: both selectors weigh the same, so for a step that is
  // current and done the later one wins and the circle is green.
  sheet += ".kestrow-export-step-done .kestrow-export-step-circle { background-color: " +
           cssColour(readyGreen) + "; color: white; }\n";
  // Radio cards: a hairline (accent when selected) and a ring, thick when selected.
  sheet +=
      "button.kestrow-export-radio-card { padding: 12px 14px; border-radius: 6px; border: 1px "
      "solid " +
      hairline + "; background: " + cssColour(theme.secondary, 0.0) +
      "; box-shadow: none; outline: none; }\n";
  sheet +=
      "button.kestrow-export-radio-card.kestrow-export-selected { border-color: " + accentColour +
      "; }\n";
  sheet +=
      ".kestrow-export-radio-ring { min-width: 12px; min-height: 12px; border-radius: 8px; "
      "border: 1.5px solid " +
      cssColour(theme.secondary, 0.3) + "; }\n";
  // The ring keeps its outer size when selected: 12 + 2 × 1.5 = 15px before and 6 + 2 × 4.5 = 15px
  // after. Change the border and the minimum size together, or the card's text will move on
  // selection.
  sheet += ".kestrow-export-selected .kestrow-export-radio-ring { border: 4.5px solid " +
           accentColour + "; min-width: 6px; min-height: 6px; }\n";
  // Readiness banners: the base colour at 0.12 behind dark text of the same hue.
  sheet += ".kestrow-export-banner { padding: 12px 14px; border-radius: 6px; }\n";
  sheet += ".kestrow-export-banner.kestrow-export-banner-ready { background-color: " +
           tinted(readyGreen, 0.12) + "; color: " + cssColour(opaqueColor(28, 107, 49)) + "; }\n";
  sheet += ".kestrow-export-banner.kestrow-export-banner-warning { background-color: " +
           tinted(attentionAmber, 0.12) + "; color: " + cssColour(opaqueColor(107, 84, 8)) +
           "; }\n";
  // Icons inside a banner get the full base colour; without this rule they would inherit the
  // banner's dark text colour.
  sheet += ".kestrow-export-banner-ready image { color: " + cssColour(readyGreen) + "; }\n";
  sheet += ".kestrow-export-banner-warning image { color: " + cssColour(attentionAmber) + "; }\n";
  // A stored secret's badge, a check's outcome and a missing project's warning sign.
  sheet += ".kestrow-export-done-green { color: " + cssColour(readyGreen) + "; }\n";
  // This red is fixed, unlike the completion failure colour below, which follows the theme.
  sheet += ".kestrow-export-failure { color: " + cssColour(opaqueColor(224, 27, 36)) + "; }\n";
  // A failed sign-in reads in the theme's own failure colour, a granted folder access in its
  // success colour.
  sheet +=
      ".kestrow-export-completion-failure { color: " + cssColour(theme.completionFailure, 1.0) +
      "; }\n";
  sheet +=
      ".kestrow-export-completion-success { color: " + cssColour(theme.completionSuccess, 1.0) +
      "; }\n";
  sheet += ".kestrow-export-orange { color: " + cssColour(opaqueColor(230, 97, 0)) + "; }\n";
  return sheet;
}

void useExportSettingsCss(const themes::Theme& theme) {
  // The static sheet is created on the first call and shared by later ones, so a theme change goes
  // through the same object and does not depend on which panel made the call.
  static settings::ui::DisplayStyleSheet sheet;
  sheet.load(exportSettingsStyleSheet(theme));
}

}  // namespace kestrow::exporting::ui
