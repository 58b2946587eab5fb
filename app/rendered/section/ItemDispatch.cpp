/*
 * Turns one item into a plain value naming the view that draws it: a branch, a kind and the few
 * inputs that kind needs. dispatchItemView switches on the item's type, and the callout-like types
 * first ask calloutDefinitionFor for a definition, falling back to plain text without one. Two
 * free-standing helpers answer questions about blocks: whether their nodes can share one rich-text
 * block, and where a leading footnote marker ends. No state is kept between calls.
 */
#include "app/rendered/section/ItemDispatch.h"

#include <algorithm>
#include <array>
#include <variant>

#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Unicode.h"

namespace kestrow::rendered {

namespace {

using markup::ItemType;

ItemViewChoice choice(ItemViewBranch branch, ItemViewKind kind) {
  return {.branch = branch, .kind = kind};
}

// A compact row in compact previews, nothing in the pane.
ItemViewChoice compactOrEmpty(ItemViewBranch branch, ItemViewKind compactKind, bool compact) {
  return choice(branch, compact ? compactKind : ItemViewKind::empty);
}

ItemViewChoice calloutOrPlain(ItemViewBranch branch,
                              std::optional<markup::CalloutDefinition> definition) {
  // The branch survives the fallback: a quotation without a definition gives {quotation,
  // plainTextItem}, so the kind changes while the branch stays.
  if (!definition) return choice(branch, ItemViewKind::plainTextItem);
  ItemViewChoice result = choice(branch, ItemViewKind::calloutItem);
  result.definition = std::move(definition);
  return result;
}

}  // namespace

std::optional<markup::CalloutDefinition> calloutDefinitionFor(
    const document::ItemNode& node, const markup::CalloutStore& calloutStore) {
  switch (node.type()) {
    case ItemType::callout:
      if (!node.calloutId()) return std::nullopt;
      return calloutStore.definitionForId(*node.calloutId());
    case ItemType::highlight:
      return calloutStore.definitionForId(u"highlight");
    case ItemType::quotation:
      return calloutStore.definitionForId(u"quotation");
    default:
      return std::nullopt;
  }
}

ItemViewChoice dispatchItemView(const document::ItemNode& node, int64_t displayNumber,
                                bool isCompactMediaPreview,
                                const markup::CalloutStore& calloutStore) {
  using B = ItemViewBranch;
  using K = ItemViewKind;
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when ItemType grows. A value outside the cases reaches the return below the switch.
  switch (node.type()) {
    case ItemType::heading:
      return compactOrEmpty(B::heading, K::compactHeadingRow, isCompactMediaPreview);
    case ItemType::comment:
      return compactOrEmpty(B::comment, K::compactDirectiveRow, isCompactMediaPreview);
    case ItemType::metadata:
      return compactOrEmpty(B::metadata, K::compactMetadataRow, isCompactMediaPreview);
    case ItemType::task:
      return choice(B::task, K::taskItem);
    case ItemType::highlight:
      return calloutOrPlain(B::highlight, calloutDefinitionFor(node, calloutStore));
    case ItemType::quotation:
      return calloutOrPlain(B::quotation, calloutDefinitionFor(node, calloutStore));
    case ItemType::callout:
      return calloutOrPlain(B::callout, calloutDefinitionFor(node, calloutStore));
    case ItemType::bullet:
      return choice(B::bullet, K::bulletItem);
    case ItemType::numbered: {
      ItemViewChoice result = choice(B::numbered, K::numberedItem);
      // Set for this type alone, so a shifted position leaves the choices for other items equal
      // under operator==.
      result.displayNumber = displayNumber;
      return result;
    }
    case ItemType::code:
      return choice(B::code, K::codeBlock);
    case ItemType::media:
      return choice(B::media, K::mediaItem);
    case ItemType::math:
      return choice(B::math, K::mathItem);
    case ItemType::timer: {
      ItemViewChoice result = choice(B::timer, K::timerItem);
      const auto& own = node.ownLanguageHint();
      const auto& parent = node.parentBlockLanguageHint();
      // The hints are lent as views for this one call, and an absent hint passes as nullopt. The
      // flag is true just when the resolved mode is repeating.
      result.loops = markup::TimerModeVocabulary::itemTimerMode(
                         node.type(), own ? std::optional<kf::TextView>(*own) : std::nullopt,
                         parent ? std::optional<kf::TextView>(*parent) : std::nullopt) ==
                     markup::TimerMode::repeating;
      return result;
    }
    case ItemType::table:
      // Draws like plain text but keeps its own branch, so an item turning from table into plain
      // text changes branch although the kind stays the same.
      return choice(B::table, K::plainTextItem);
    case ItemType::horizontalRule: {
      ItemViewChoice result = choice(B::horizontalRule, K::horizontalRule);
      result.label = node.contentRawText();
      return result;
    }
    case ItemType::footnoteDefinition:
      return choice(B::footnoteDefinition, K::footnoteDefinitionItem);
    case ItemType::escape:
      return choice(B::escape, K::plainTextItem);
    case ItemType::plainText:
      return choice(B::plainText, K::plainTextItem);
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::find:
      return choice(B::directive, K::empty);
  }
  return choice(B::plainText, K::plainTextItem);
}

bool canRenderAsRichTextBlock(const std::vector<document::ItemPtr>& nodes) {
  for (const auto& node : nodes) {
    // Skips the segment scan, so a link inside this item does not count. With no nodes at all the
    // answer is true.
    if (node->displayContent()) continue;
    for (const auto& segment : node->content().segmentView()) {
      const bool needsOwnView = segment.holds<formatting::NoteLinkSpan>() ||
                                segment.holds<formatting::InlineEmbedSpan>() ||
                                segment.holds<formatting::InlineMetadataSpan>();
      if (needsOwnView) return false;
    }
  }
  return true;
}

std::optional<FootnoteMarkerSplit> splitFootnoteMarker(kf::TextView text) {
  // Listed one by one because the superscript digits are not contiguous: 1, 2 and 3 sit at U+00B9,
  // U+00B2 and U+00B3, the others from U+2070 on. Each is a single UTF-16 unit, which lets the
  // loop compare unit by unit.
  static constexpr std::array<char16_t, 11> markerCharacters = {
      u'\u2070', u'\u00B9', u'\u00B2', u'\u00B3', u'\u2074', u'\u2075',
      u'\u2076', u'\u2077', u'\u2078', u'\u2079', u'\u02E3'};
  const size_t space = text.find(u' ');
  // A space at 0 would mean an empty marker; digits with no space after them are no marker either.
  if (space == kf::TextView::npos || space == 0) return std::nullopt;
  const kf::TextView marker = text.substr(0, space);
  // Grapheme by grapheme: a marker digit carrying a combining mark is no marker.
  for (int64_t offset = 0; offset < static_cast<int64_t>(marker.size());) {
    const int64_t next = kf::nextGraphemeBoundary(marker, offset);
    if (next != offset + 1) return std::nullopt;
    const char16_t unit = marker[static_cast<size_t>(offset)];
    if (std::find(markerCharacters.begin(), markerCharacters.end(), unit) ==
        markerCharacters.end()) {
      return std::nullopt;
    }
    offset = next;
  }
  // For "¹² See" the space is at 2, giving marker "¹²" and text "See". Only that one space is
  // dropped, and a space at the very end gives empty text.
  return FootnoteMarkerSplit{.marker = kf::Text(marker), .text = kf::Text(text.substr(space + 1))};
}

}  // namespace kestrow::rendered
