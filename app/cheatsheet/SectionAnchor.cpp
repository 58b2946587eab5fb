/*
 * Gives each cheat sheet section its identity and hash, and maps markup item types to the section
 * that explains them. The numeric value of a Kind doubles as its place in the sheet, so the hash
 * and the table of fixed kinds both rest on the order in which the cases are declared. The two
 * title functions work from the set of disabled types and the translations alone.
 */
#include "app/cheatsheet/SectionAnchor.h"

#include <cassert>
#include <vector>

#include "platform/base/Hasher.h"
#include "platform/base/L10n.h"
#include "platform/base/ListFormat.h"

namespace kestrow::cheatsheet {

using markup::ItemType;

SectionAnchor::SectionAnchor(Kind kind) : kind_(kind) { assert(kind != Kind::customCallout); }

SectionAnchor SectionAnchor::customCallout(kf::Text calloutId) {
  return SectionAnchor(Kind::customCallout, std::move(calloutId));
}

// Agrees with operator==: a fixed section's id is empty, so leaving it out of the hash loses
// nothing, and equal anchors hash alike.
uint64_t SectionAnchor::hashValue() const {
  kf::Hasher hasher;
  hasher.combineInt(position());
  if (isCustomCallout()) hasher.combineText(calloutId_);
  return hasher.finish();
}

const std::array<SectionAnchor::Kind, fixedSectionCount>& fixedSectionKinds() {
  // The cases are declared in sheet order, custom callouts last.
  static const std::array<SectionAnchor::Kind, fixedSectionCount> kinds = [] {
    std::array<SectionAnchor::Kind, fixedSectionCount> all{};
    // Runs from 0 (headings) to 18 (multiLineBlocks) and stops before customCallout at 19. A new
    // fixed kind must be declared before customCallout and fixedSectionCount raised with it, or
    // the table misses a section.
    for (size_t index = 0; index < all.size(); ++index) {
      all[index] = static_cast<SectionAnchor::Kind>(index);
    }
    return all;
  }();
  return kinds;
}

std::optional<SectionAnchor> sectionAnchorFor(ItemType type) {
  using Kind = SectionAnchor::Kind;
  // There is no default case, so a compiler can warn about an item type added without a section.
  // No type leads to inlineFormatting, inlineLinksAndEmbeds or multiLineBlocks.
  switch (type) {
    case ItemType::heading:
      return Kind::headings;
    case ItemType::task:
    case ItemType::completion:
    case ItemType::removal:
      return Kind::tasks;
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::callout:
      return Kind::callouts;
    case ItemType::bullet:
    case ItemType::numbered:
      return Kind::lists;
    case ItemType::code:
      return Kind::code;
    case ItemType::media:
      return Kind::media;
    case ItemType::math:
      return Kind::math;
    case ItemType::timer:
      return Kind::timers;
    case ItemType::table:
      return Kind::table;
    case ItemType::move:
      return Kind::move;
    case ItemType::writeTo:
      return Kind::writeTo;
    case ItemType::comment:
    case ItemType::horizontalRule:
      return Kind::commentsAndBreaks;
    case ItemType::find:
      return Kind::find;
    case ItemType::metadata:
      return Kind::metadata;
    case ItemType::footnoteDefinition:
      return Kind::footnote;
    case ItemType::escape:
      return Kind::escape;
    case ItemType::plainText:
      return std::nullopt;
  }
  return std::nullopt;
}

kf::Text calloutsTitle(const markup::ItemTypeSet& disabledTypes) {
  std::vector<kf::Text> words;
  if (!disabledTypes.contains(ItemType::highlight)) {
    words.push_back(kf::tr("Highlights", "Cheat sheet callout section title component (plural)"));
  }
  if (!disabledTypes.contains(ItemType::quotation)) {
    words.push_back(kf::tr("Quotes", "Cheat sheet callout section title component (plural)"));
  }
  return kf::formatList(words);
}

kf::Text commentsAndRulesTitle(const markup::ItemTypeSet& disabledTypes) {
  kf::Text comments = kf::tr("Comments", "Cheat sheet section title component");
  kf::Text rules = kf::tr("Rules", "Cheat sheet section title component: horizontal rules");
  // Comments are tested first, so with both types disabled the title is still "Rules", not empty
  // as in calloutsTitle().
  if (disabledTypes.contains(ItemType::comment)) return rules;
  if (disabledTypes.contains(ItemType::horizontalRule)) return comments;
  return kf::formatList({std::move(comments), std::move(rules)});
}

}  // namespace kestrow::cheatsheet
