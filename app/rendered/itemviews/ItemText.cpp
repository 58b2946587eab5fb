/*
 * Turns an item and a row's style into what the pane draws: either the values of a rich row or a
 * cached one-font string. needsRichTextRow makes the choice, richRowValues serves the rich side,
 * and simpleTextKey with simpleItemText the other. showsTheSameText repeats the choice for two
 * items to tell whether a row built for one can stand for the other. The render cache is the state
 * shared between calls, and simpleItemText must run on the main thread.
 */
#include "app/rendered/itemviews/ItemText.h"

#include <cmath>

#include "app/rendered/rows/RenderKeys.h"
#include "app/rendered/rows/RichContentPredicate.h"
#include "app/rendered/rows/TextMeasurer.h"
#include "core/document/ItemNode.h"
#include "core/formatting/FontCatalog.h"
#include "core/formatting/TextStylizer.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

kf::Text itemText(const document::ItemNode& node) {
  // Display content that is set but empty still wins; the raw text is used only when none is set.
  return node.displayContent().value_or(node.contentRawText());
}

// The finiteness test is needed for infinity, which is above 0. NaN, 0 and -3 give 15 as well.
double usableFontSize(double size) { return std::isfinite(size) && size > 0 ? size : 15.0; }

bool needsRichTextRow(const document::ItemNode& node, const ItemTextEnvironment& environment) {
  // Of the environment, only the typography switch and the find directives are passed on, so a
  // change of font or colour does not alter the choice.
  return itemHasRichContent(node, environment.smartTypography, environment.findDirectives);
}

RowItemValues richRowValues(const document::ItemNode& node, const ItemTextStyle& style) {
  RowItemValues values{.text = itemText(node),
                       .foregroundColor = style.foregroundColor,
                       .fontWeight = style.fontWeight,
                       .isItalic = style.isItalic,
                       .isStrikethrough = style.isStrikethrough,
                       .fontSizeOverride = style.fontSizeOverride,
                       .itemType = style.itemType,
                       .itemLineNumber = node.lineNumber(),
                       .itemSectionHeading = node.cachedSectionHeading(),
                       .itemBlockName = node.parentBlockName()};
  if (!node.displayContent()) values.segments = node.content().segmentView().toVector();
  return values;
}

bool showsTheSameText(const document::ItemNode& shown, const document::ItemNode& other,
                      const ItemTextEnvironment& environment) {
  const bool rich = needsRichTextRow(shown, environment);
  if (rich != needsRichTextRow(other, environment)) return false;
  // Both items get the same default style, so only what comes from the items can differ. The rich
  // values carry line number, section heading and block name besides the text; the simple side
  // compares the text alone.
  return rich ? richRowValues(shown, {}) == richRowValues(other, {})
              : itemText(shown) == itemText(other);
}

namespace {

double sizeFor(const ItemTextStyle& style, const ItemTextEnvironment& environment) {
  // An override goes through the same check as the environment's size: an override of 0 gives 15,
  // not the environment's size.
  return usableFontSize(style.fontSizeOverride.value_or(environment.fontSize));
}

}  // namespace

sync::SimpleTextKey simpleTextKey(const kf::Text& text, const ItemTextStyle& style,
                                  const ItemTextEnvironment& environment) {
  // Whatever shapes the stored string has to be part of the key, or one row could be handed a
  // string built for another style. The text goes in as given, before typography, which is why the
  // typography switch and locale are here too.
  return {.text = text,
          .fontFamily = environment.fontFamily,
          .fontSize = sizeFor(style, environment),
          .foregroundColorHash =
              nsColorComponentsHash(style.foregroundColor.value_or(environment.renderedText)),
          .fontWeightHash = fontWeightKey(style.fontWeight),
          .isItalic = style.isItalic,
          .isStrikethrough = style.isStrikethrough,
          .smartTypography = environment.smartTypography,
          .typographyLocale = environment.typographyLocale};
}

SimpleItemText simpleItemText(const kf::Text& text, const ItemTextStyle& style,
                              const ItemTextEnvironment& environment, sync::RenderCache& cache,
                              const formatting::FontCatalog& fonts, const TextMeasurer& measurer) {
  kf::assertMain();
  // The key's size has been through usableFontSize, so the measuring and the font below take it
  // from the key and not from the raw style.
  const sync::SimpleTextKey key = simpleTextKey(text, style, environment);
  const std::optional<double> weight =
      style.fontWeight ? std::optional(nsFontWeight(*style.fontWeight)) : std::nullopt;
  const double lineHeight =
      SimpleTextAttributedString::lineHeight({.fontFamily = key.fontFamily,
                                              .fontSize = key.fontSize,
                                              .fontWeightHash = key.fontWeightHash,
                                              .isItalic = key.isItalic},
                                             weight, fonts, measurer);

  // A named family that is installed is used at the asked weight; anything else is the system
  // font of the size and weight.
  formatting::Font font{.size = key.fontSize,
                        .weight = weight.value_or(formatting::fontWeightRegular),
                        .isItalic = style.isItalic};
  if (!environment.fontFamily.empty() && fonts.hasFamily(environment.fontFamily)) {
    font.kind = formatting::FontKind::named;
    font.family = environment.fontFamily;
  }
  // singleLine is returned beside the string and does not shape it, so it needs no place in the
  // cache key.
  SimpleItemText result{.font = font,
                        .lineHeight = lineHeight,
                        .singleLine = environment.isCompactMediaPreview,
                        .strikethrough = style.isStrikethrough};
  // On a hit only the string comes from the cache; the font, line height and flags were worked out
  // above, so a hit and a miss fill the same fields.
  if (auto cached = cache.cachedSimpleAttributedString(key)) {
    result.string = std::move(cached);
    return result;
  }
  kf::Text shown = text;
  if (environment.smartTypography) {
    shown = formatting::TextStylizer::stylize(text, environment.typographyLocale,
                                              {.trimTrailing = true})
                .text;
  }
  auto string = std::make_shared<const formatting::AttributedText>(
      std::move(shown),
      formatting::TextAttributes{
          .font = font,
          .foregroundColor = style.foregroundColor.value_or(environment.renderedText),
          .isStrikethrough = style.isStrikethrough});
  // Must come before the move below, which leaves the local pointer empty. The cache is given the
  // same immutable string that the caller receives.
  cache.storeSimpleAttributedString(string, key);
  result.string = std::move(string);
  return result;
}

}  // namespace kestrow::rendered
