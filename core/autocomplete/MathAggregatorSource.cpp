/*
 * Converts the eager, non-conditional function summaries of the math table to UTF-16 vocabulary
 * names and ranks them against the query like any other vocabulary.
 */
#include "core/autocomplete/MathAggregatorSource.h"

#include "core/autocomplete/SuggestionRanking.h"
#include "core/math/MathFunctions.h"

namespace kestrow::autocomplete {

namespace {

// The math table's aggregator summaries in UTF-16, derived once.
const std::vector<VocabularyName>& aggregatorNames() {
  // The lambda runs on the first call only; later calls share its table, so the conversion is not
  // repeated for each query.
  static const std::vector<VocabularyName> names = [] {
    std::vector<VocabularyName> result;
    for (const auto& summary : math::MathFunctions::eagerNonConditionalSummaries()) {
      VocabularyName name{.canonical = kf::toUtf16(summary.canonical), .aliases = {}};
      for (const std::string& alias : summary.aliases) name.aliases.push_back(kf::toUtf16(alias));
      result.push_back(std::move(name));
    }
    return result;
  }();
  return names;
}

}  // namespace

std::vector<Suggestion> MathAggregatorSource::suggestions(kf::TextView query, int64_t limit) const {
  return rankedVocabulary(aggregatorNames(), query, limit,
                          SuggestionKind{SuggestionKind::MathAggregator{}});
}

}  // namespace kestrow::autocomplete
