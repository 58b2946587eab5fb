/*
 * Completes timer mode words by prefix and turns "now" into the text of the current minute.
 * Neither source goes through `rankedSuggestions`, so each applies the limit itself. The clock is
 * read only once the query has matched.
 */
#include "core/autocomplete/TimerSources.h"

#include <algorithm>
#include <optional>

#include "core/autocomplete/SuggestionRanking.h"
#include "core/markup/TimerMode.h"
#include "platform/base/CharClass.h"
#include "platform/base/Number.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"

namespace kestrow::autocomplete {

namespace {

constexpr double exactScore = 1000;
constexpr double offeredScore = 500;
constexpr kf::TextView nowWord = u"now";

// Tests whole grapheme clusters rather than code units. Empty text passes, which lets an empty
// query list the modes.
bool consistsOfLetters(kf::TextView text) {
  const auto characters = kf::graphemeRanges(text);
  return std::all_of(characters.begin(), characters.end(), [&](const kf::Range& range) {
    return kf::isLetter(
        text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
  });
}

}  // namespace

std::vector<Suggestion> TimerModeSource::suggestions(kf::TextView query, int64_t limit) const {
  // Rejecting limits below 1 here also keeps the cast to `size_t` in the loop valid.
  if (limit < 1 || !consistsOfLetters(query)) return {};
  const kf::Text folded = normalizeSearchKey(query);
  std::vector<Suggestion> result;
  for (const kf::TextView keyword : markup::TimerModeVocabulary::implementedKeywords()) {
    if (result.size() == static_cast<size_t>(limit)) break;
    if (!folded.empty() && !kf::hasPrefix(keyword, folded)) continue;
    result.push_back({.insertText = kf::Text(keyword),
                      .displayLabel = kf::Text(keyword),
                      .secondaryText = std::nullopt,
                      .kind = SuggestionKind{SuggestionKind::TimerMode{}},
                      .score = kf::textEqual(keyword, folded) ? exactScore : offeredScore});
  }
  return result;
}

std::vector<Suggestion> TimerInstantNowSource::suggestions(kf::TextView query,
                                                           int64_t limit) const {
  // The test runs from the word to the query: "no" begins "now" and passes, "nowx" does not.
  if (limit < 1 || !nowWord.starts_with(query)) return {};
  const auto fields = calendar.components(now());
  if (!fields) return {};
  // Fields are zero-padded and seconds are dropped, not rounded: 7 March 2024 at 9:05:59 gives
  // "2024-03-07 09:05".
  const std::string instant = kf::formatC("%04d-%02d-%02d %02d:%02d", fields->year, fields->month,
                                          fields->day, fields->hour, fields->minute);
  return {Suggestion{.insertText = kf::toUtf16(instant),
                     .displayLabel = kf::Text(nowWord),
                     .secondaryText = std::nullopt,
                     .kind = SuggestionKind{SuggestionKind::TimerInstant{}},
                     .score = exactScore}};
}

}  // namespace kestrow::autocomplete
