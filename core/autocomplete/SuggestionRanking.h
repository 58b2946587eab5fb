#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "platform/base/Text.h"

// The ranking every suggestion source shares. Lengths count user-perceived characters
// (grapheme clusters); comparisons treat canonically equivalent texts as equal and match only
// on character boundaries.
namespace kestrow::autocomplete {

// The fold every query of the sources goes through: lower-cased in en_US_POSIX, diacritics
// stripped (the lower-cased text kept when nothing would remain), final sigma made ordinary.
[[nodiscard]] kf::Text normalizeSearchKey(kf::TextView query);

// How a candidate text meets a query, both already folded by the caller's rule.
struct TextMatch {
  enum class Tier : uint8_t { exact, prefix, substring };
  Tier tier = Tier::exact;
  // Characters by which the candidate is longer than the query (0 for exact matches).
  int64_t extraLength = 0;
  bool operator==(const TextMatch&) const = default;
};

// The first tier that applies, or none. An empty query is a prefix of everything.
[[nodiscard]] std::optional<TextMatch> matchText(kf::TextView candidate, kf::TextView query);

// The shared tiers for a candidate's match text against a folded, non-empty query: the
// candidate is lower-cased with the default Unicode mapping, then exact 1000, prefix 500 minus
// the extra length, substring 100. A prefix score of 0 or less drops the candidate outright.
[[nodiscard]] std::optional<double> sharedTierScore(kf::TextView candidate,
                                                    kf::TextView foldedQuery);

// Highest score first, equal scores by display label in code-point order of the NFC text, then
// the first `limit` (none for a limit of 0 or less). Equal entries keep their relative order.
[[nodiscard]] std::vector<Suggestion> rankedSuggestions(std::vector<Suggestion> suggestions,
                                                        int64_t limit);

// A name with its alternative spellings, as the code language and aggregate vocabularies
// hold them.
struct VocabularyName {
  kf::Text canonical;
  std::vector<kf::Text> aliases;
  bool operator==(const VocabularyName&) const = default;
};

// The ranking of a name vocabulary. An empty folded query gives the first `limit` names in
// table order at 1.0. Otherwise each name takes the first tier that applies: canonical exact
// 1000, canonical prefix 500 minus the extra length (dropped at 0 or less), an alias exact 400,
// an alias prefix 300, canonical substring 100; an alias that only contains the query does not
// match. Each suggestion inserts and shows the canonical name, with the aliases joined by ", "
// as secondary text (none without aliases).
[[nodiscard]] std::vector<Suggestion> rankedVocabulary(std::span<const VocabularyName> names,
                                                       kf::TextView query, int64_t limit,
                                                       const SuggestionKind& kind);

}  // namespace kestrow::autocomplete
