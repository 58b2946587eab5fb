/*
 * Writes an Obsidian style sheet from the custom callouts in a store. Each definition becomes one
 * rule: its palette colour is resolved and scaled to whole numbers, and its symbol name is
 * translated to a Lucide name through a table. The rules are collected as separate lines and
 * joined at the end, with an empty line after each closing brace.
 */
#include "app/export/setup/ObsidianCalloutCSS.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "core/markup/CalloutStore.h"
#include "core/themes/CalloutColorPalette.h"

namespace kestrow::exporting {

namespace {

// Opens a rule; the caller must add the closing brace as a line of its own.
kf::Text selectorLine(kf::TextView type) {
  return u".callout[data-callout=\"" + kf::Text(type) + u"\"] {";
}

kf::Text iconLine(kf::TextView icon) {
  return u"    --callout-icon: lucide-" + kf::Text(icon) + u";";
}

kf::Text decimal(int value) { return kf::toUtf16(std::to_string(value)); }

int component(double value) {
  const double scaled = std::round(value * 255.0);
  // NaN and infinity survive the rounding, and casting them to int is undefined, so they become
  // the middle value 128. The clamp below does the same duty for finite values too large for an
  // int. An ordinary 0.5 scales to 127.5 and rounds to 128.
  if (!std::isfinite(scaled)) return 128;
  return static_cast<int>(std::clamp(scaled, -1.0e9, 1.0e9));
}

}  // namespace

const std::unordered_map<kf::Text, kf::Text>& lucideIconTable() {
  static const std::unordered_map<kf::Text, kf::Text> table{
      {u"exclamationmark.triangle.fill", u"alert-triangle"},
      {u"hand.raised.fill", u"hand"},
      {u"questionmark.circle.fill", u"help-circle"},
      {u"checkmark.seal.fill", u"check-circle-2"},
      {u"text.quote", u"quote"},
      {u"link", u"link"},
      {u"star.fill", u"star"},
      {u"tag.fill", u"tag"},
      {u"bookmark.fill", u"bookmark"},
      {u"megaphone.fill", u"megaphone"},
      {u"flag.fill", u"flag"},
      {u"doc.text.fill", u"file-text"},
      {u"bolt.fill", u"zap"},
      {u"pencil", u"pencil"},
      {u"heart.fill", u"heart"},
      {u"wrench.fill", u"wrench"},
      {u"bell.fill", u"bell"},
      {u"globe", u"globe"},
      {u"lightbulb.fill", u"lightbulb"},
      {u"arrow.right.circle.fill", u"arrow-right-circle"},
      {u"sparkles", u"sparkles"},
      {u"clock.fill", u"clock"},
      {u"flame.fill", u"flame"},
      {u"calendar", u"calendar"},
      {u"leaf.fill", u"leaf"},
      {u"mappin.circle.fill", u"map-pin"},
      {u"pin.fill", u"pin"},
      {u"lock.fill", u"lock"},
      {u"eye.fill", u"eye"},
      {u"shield.fill", u"shield"},
      {u"gift.fill", u"gift"},
      {u"puzzlepiece.fill", u"puzzle"},
  };
  return table;
}

kf::Text lucideIcon(kf::TextView symbol) {
  const auto& table = lucideIconTable();
  // The map's default hash takes only its own key type, so the view is copied into a kf::Text for
  // the lookup.
  const auto found = table.find(kf::Text(symbol));
  return found == table.end() ? kf::Text(u"pencil") : found->second;
}

std::array<int, 3> calloutRGB(const themes::PlatformColor& color) {
  const kf::Rgba rgba = themes::drawnColor(color, themes::SystemColors::shared());
  return {component(rgba.red), component(rgba.green), component(rgba.blue)};
}

kf::Text obsidianCalloutCSS(const markup::CalloutStore& store) {
  std::vector<kf::Text> lines{u"/* Kestrow callout styles for Obsidian */", u""};
  // These icon names are already Lucide names. They bypass lucideIcon, which has no entry for them
  // and would return "pencil".
  for (const auto& [type, icon] : {std::pair{u"code", u"code"}, std::pair{u"math", u"sigma"}}) {
    lines.insert(lines.end(), {selectorLine(type), iconLine(icon), u"}", u""});
  }
  for (const markup::CalloutDefinition& definition : store.customDefinitions()) {
    const auto rgb =
        calloutRGB(themes::CalloutColorPalette::entry(definition.paletteColorId).color());
    lines.insert(lines.end(), {selectorLine(definition.id),
                               u"    --callout-color: " + decimal(rgb[0]) + u", " +
                                   decimal(rgb[1]) + u", " + decimal(rgb[2]) + u";",
                               iconLine(lucideIcon(definition.icon)), u"}", u""});
  }
  kf::Text text;
  // Line feeds go between entries only. The last entry is empty, so the text ends with "}" and one
  // line feed.
  for (size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) text += u'\n';
    text += lines[index];
  }
  return text;
}

}  // namespace kestrow::exporting
