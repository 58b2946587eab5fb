/*
 * Turns callout definitions, item nodes and theme colours into the texts, line styles and tints of
 * callouts and named blocks, through functions that keep no state and don't call one another.
 */
#include "app/rendered/richblock/CardStyles.h"

#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "core/themes/CalloutColorPalette.h"
#include "platform/base/CaseFold.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

kf::Text calloutItemText(const document::ItemNode& node) {
  // Only a missing display text falls back to the raw one; a display text that is present but
  // empty is shown empty.
  return node.displayContent().value_or(node.contentRawText());
}

kf::Text calloutTitle(const markup::CalloutDefinition& definition) {
  if (!definition.name.empty()) return definition.name;
  return markup::CalloutDefinition::builtInDefaultName(definition.id);
}

kf::Text calloutAccessibilityLabel(const kf::Text& title, const kf::Text& text) {
  return kf::trf("%@: %@", "Accessibility label of a callout: its title, then its text", title,
                 text);
}

CalloutLineStyle calloutLineStyle(const markup::CalloutDefinition& definition) {
  return {.medium = definition.fontWeight == u"medium", .italic = definition.isItalic};
}

themes::PlatformColor calloutAccent(kf::TextView paletteColorId) {
  return themes::CalloutColorPalette::entry(paletteColorId).baseNSColor;
}

themes::PlatformColor namedBlockTint(const themes::Theme& theme,
                                     std::optional<markup::ItemType> firstItemType) {
  if (!firstItemType) return theme.tertiary;
  switch (*firstItemType) {
    case markup::ItemType::task:
      return theme.task;
    case markup::ItemType::highlight:
      return theme.highlight;
    case markup::ItemType::bullet:
    // Numbered items share the bullet colour, and a type without a case of its own gets the same
    // tint as a block without items.
    case markup::ItemType::numbered:
      return theme.bullet;
    case markup::ItemType::math:
      return theme.math;
    case markup::ItemType::timer:
      return theme.timer;
    default:
      return theme.tertiary;
  }
}

NamedBlockHeader namedBlockHeader(kf::TextView name, double renderedFontSize) {
  // A rendered size of 15 gives a header of 12.
  return {.text = kf::upperDefault(name), .fontSize = renderedFontSize * 0.8};
}

}  // namespace kestrow::rendered
