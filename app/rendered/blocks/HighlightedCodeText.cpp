/*
 * Turns code text and its highlight segments into attributed text. highlightedCodeText lays the
 * base font and text colour over everything, then looks up each segment's colour in a
 * CodeTokenColors table built for the theme and paints the part that falls inside the text. The
 * font helpers supply the base font and its italic and bold variants.
 */
#include "app/rendered/blocks/HighlightedCodeText.h"

#include <algorithm>

#include "app/themes/DrawnColor.h"
#include "app/themes/Theme.h"
#include "core/formatting/FontCatalog.h"
#include "core/themes/Palette.h"

namespace kestrow::rendered {

using formatting::Font;
using formatting::FontKind;

// Resolves each token once, so drawing only needs an index. The theme's colours and palette are
// first copied into the shapes colorForCodeToken takes.
CodeTokenColors::CodeTokenColors(const themes::Theme& theme) {
  themes::CodeColorMap codeColors;
  for (const auto& [token, color] : theme.codeColors) codeColors.assignments.emplace(token, color);
  themes::Palette palette;
  for (auto& [id, color] : theme.palette()) {
    palette.colors.emplace(themes::PaletteSlot{.id = id}, color);
  }
  colors_.reserve(themes::codeTokenCount);
  // color() indexes by the token's enum value, so this order must match the declaration order of
  // CodeToken.
  for (themes::CodeToken token : themes::allCodeTokens()) {
    colors_.push_back(themes::colorForCodeToken(token, codeColors, palette));
  }
}

std::optional<themes::PlatformColor> CodeTokenColors::color(themes::CodeToken token) const {
  const auto index = static_cast<size_t>(token);
  // A value past the table reads as no colour instead of out of bounds.
  return index < colors_.size() ? colors_[index] : std::nullopt;
}

Font codeBlockFont(const std::optional<std::string>& name, double size,
                   const formatting::FontCatalog& catalog) {
  // An empty or uninstalled name falls through to the system font.
  if (name && !name->empty() && catalog.hasFamily(*name)) {
    return Font{.kind = FontKind::named, .family = *name, .size = size};
  }
  return Font{.kind = FontKind::monospacedSystem, .size = size};
}

Font fontWithTrait(const Font& font, FontTrait trait) {
  Font converted = font;
  if (trait == FontTrait::bold) {
    converted.weight = formatting::fontWeightBold;
  } else {
    converted.isItalic = true;
  }
  return converted;
}

bool hasItalicFace(const Font& font, const formatting::FontCatalog& catalog) {
  if (font.kind != FontKind::named) return true;  // the system families ship italics
  // Weights below bold ask for the regular italic face, so 600 does not look for a bold italic
  // one.
  return catalog.hasFace(font.family, font.weight >= formatting::fontWeightBold, true);
}

formatting::AttributedText highlightedCodeText(
    const kf::Text& text, const std::vector<highlighting::CodeHighlightSegment>& segments,
    const themes::Theme& theme, const Font& font, const themes::SystemColors& systemColors) {
  formatting::AttributedText result(
      text,
      {.font = font, .foregroundColor = themes::drawnColor(theme.renderedText, systemColors)});
  const auto length = static_cast<int64_t>(text.size());
  if (length == 0) return result;
  const CodeTokenColors colors(theme);
  // Both variants start from the base font, so neither carries the other's trait.
  const Font italic = fontWithTrait(font, FontTrait::italic);
  const Font bold = fontWithTrait(font, FontTrait::bold);
  for (const highlighting::CodeHighlightSegment& segment : segments) {
    const std::optional<themes::PlatformColor> color = colors.color(segment.token);
    if (!color) continue;
    // A segment reaching before the text keeps its length from 0, then is cut at the end.
    const int64_t start = std::max<int64_t>(segment.range.location, 0);
    if (start >= length) continue;
    // Measured from the clipped start: in a text of 10, location 8 with length 5 leaves 2.
    const int64_t cut = std::min<int64_t>(segment.range.length, length - start);
    // Drops empty and negative lengths.
    if (cut < 1) continue;
    const kf::Range range{.location = start, .length = cut};
    result.setForegroundColor(range, themes::drawnColor(*color, systemColors));
    if (segment.token == themes::CodeToken::emphasis) result.setFont(range, italic);
    if (segment.token == themes::CodeToken::strong) result.setFont(range, bold);
  }
  return result;
}

}  // namespace kestrow::rendered
