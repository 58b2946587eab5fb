/*
 * Numbers footnote sentinels and definitions in the order they are filed and matches them by equal
 * ordinal. An item's role decides whether its text is searched or it counts as a definition. The
 * tally gathers both while the items are walked, and its pairs() turns positions into ordinals for
 * FootnotePairing::pair. Since ordinals come from call order alone, items must be filed in
 * document order.
 */
#include "core/search/FootnotePairing.h"

#include <algorithm>
#include <unordered_map>

namespace kestrow::search {

FootnoteRole footnoteRoleOf(std::optional<markup::ItemType> type) {
  if (!type) return FootnoteRole::searched;
  using enum markup::ItemType;
  switch (*type) {
    case footnoteDefinition:
      return FootnoteRole::definition;
    case heading:
    case code:
    case math:
    case timer:
    case comment:
    case horizontalRule:
    case find:
    case metadata:
    case escape:
      return FootnoteRole::sentinelFree;
    default:
      return FootnoteRole::searched;
  }
}

void FootnoteTally::addSentinels(int64_t line, const std::vector<SentinelToken>& tokens) {
  for (const auto& token : tokens) {
    sentinels_.push_back({.line = line, .charOffset = token.charOffset});
  }
}

void FootnoteTally::addDefinition(int64_t line, const std::optional<kf::Text>& blockGroupId,
                                  bool isInBlock) {
  // Without a group id, a definition counts only outside a block. With one, the insert tells
  // whether the id is new, so later paragraphs of the same group add no line and do not shift the
  // ordinals after them.
  if (!blockGroupId) {
    if (isInBlock) return;
  } else if (!seenBlockGroups_.insert(*blockGroupId).second) {
    return;
  }
  definitionLines_.push_back(line);
}

std::vector<FootnotePair> FootnoteTally::pairs() const {
  std::vector<FootnotePairing::NumberedSentinel> sentinels;
  sentinels.reserve(sentinels_.size());
  for (size_t i = 0; i < sentinels_.size(); ++i) {
    sentinels.push_back({.line = sentinels_[i].line,
                         .charOffset = sentinels_[i].charOffset,
                         .ordinal = static_cast<int64_t>(i + 1)});
  }
  std::vector<FootnotePairing::NumberedDefinition> definitions;
  definitions.reserve(definitionLines_.size());
  for (size_t i = 0; i < definitionLines_.size(); ++i) {
    definitions.push_back({.line = definitionLines_[i], .ordinal = static_cast<int64_t>(i + 1)});
  }
  return FootnotePairing::pair(sentinels, definitions);
}

std::vector<FootnotePair> FootnotePairing::pair(
    const std::vector<NumberedSentinel>& sentinels,
    const std::vector<NumberedDefinition>& definitions) {
  std::unordered_map<int64_t, int64_t> lineByOrdinal;
  for (const auto& definition : definitions) {
    // The first line given for an ordinal stands; a repeated ordinal changes nothing.
    lineByOrdinal.try_emplace(definition.ordinal, definition.line);
  }
  const auto lineOfDefinition = [&](int64_t ordinal) -> std::optional<int64_t> {
    const auto found = lineByOrdinal.find(ordinal);
    if (found == lineByOrdinal.end()) return std::nullopt;
    return found->second;
  };
  std::vector<FootnotePair> pairs;
  pairs.reserve(std::max(sentinels.size(), definitions.size()));
  for (const auto& sentinel : sentinels) {
    pairs.push_back({.sentinelLineNumber = sentinel.line,
                     .sentinelCharOffset = sentinel.charOffset,
                     .sentinelOrdinal = sentinel.ordinal,
                     .definitionLineNumber = lineOfDefinition(sentinel.ordinal)});
  }
  const auto sentinelCount = static_cast<int64_t>(sentinels.size());
  for (const auto& definition : definitions) {
    // These were matched in the loop above. With 2 sentinels and 3 definitions, ordinals 1 and 2
    // are skipped and 3 gives a pair that holds only its line. This relies on sentinels numbered
    // from 1 without gaps, as pairs() numbers them.
    if (definition.ordinal <= sentinelCount) continue;
    pairs.push_back({.definitionLineNumber = definition.line});
  }
  return pairs;
}

}  // namespace kestrow::search

size_t std::hash<kestrow::search::FootnotePair>::operator()(
    const kestrow::search::FootnotePair& pair) const noexcept {
  size_t seed = 0;
  const auto combine = [&seed](int64_t value) {
    seed ^= std::hash<int64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  combine(pair.sentinelLineNumber);
  combine(pair.sentinelCharOffset);
  combine(pair.sentinelOrdinal);
  combine(pair.definitionLineNumber.has_value() ? 1 : 0);
  combine(pair.definitionLineNumber.value_or(0));
  return seed;
}
