/*
 * Turns text matches into scores and scored suggestions into an ordered, cut list. `matchText`
 * finds the tier, and `sharedTierScore` or `vocabularyScore` maps it to a number.
 * `rankedVocabulary` folds the query once, then either lists names in table order or scores them
 * and hands the hits to `rankedSuggestions`, which sorts and cuts. Nothing is kept between calls.
 */
#include "core/autocomplete/SuggestionRanking.h"

#include <algorithm>
#include <utility>

#include "platform/base/CaseFold.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"

namespace kestrow::autocomplete {

namespace {

constexpr double exactScore = 1000;
// Each extra character costs one point, so a prefix hit with 101 extra characters scores 399 and
// ranks under another name's exact alias at 400.
constexpr double prefixBase = 500;
constexpr double substringScore = 100;
constexpr double aliasExactScore = 400;
constexpr double aliasPrefixScore = 300;
constexpr double unrankedScore = 1.0;

std::optional<kf::Text> joinedAliases(const std::vector<kf::Text>& aliases) {
  // No aliases means no secondary text at all, which differs from an empty one.
  if (aliases.empty()) return std::nullopt;
  kf::Text joined;
  for (const kf::Text& alias : aliases) {
    if (!joined.empty()) joined += u", ";
    joined += alias;
  }
  return joined;
}

Suggestion vocabularySuggestion(const VocabularyName& name, const SuggestionKind& kind,
                                double score) {
  return Suggestion{.insertText = name.canonical,
                    .displayLabel = name.canonical,
                    .secondaryText = joinedAliases(name.aliases),
                    .kind = kind,
                    .score = score};
}

// The first tier of the vocabulary rule that applies to one name.
std::optional<double> vocabularyScore(const VocabularyName& name, kf::TextView foldedQuery) {
  // Only the name is lower-cased here; the query must arrive already folded.
  const kf::Text canonical = kf::lowerDefault(name.canonical);
  const auto canonicalMatch = matchText(canonical, foldedQuery);
  if (canonicalMatch && canonicalMatch->tier == TextMatch::Tier::exact) return exactScore;
  if (canonicalMatch && canonicalMatch->tier == TextMatch::Tier::prefix) {
    const double score = prefixBase - static_cast<double>(canonicalMatch->extraLength);
    // Returning here also skips the aliases: a name 500 or more characters longer than the query
    // is dropped even if an alias matches exactly.
    if (score <= 0) return std::nullopt;
    return score;
  }
  std::vector<kf::Text> aliases;
  aliases.reserve(name.aliases.size());
  for (const kf::Text& alias : name.aliases) aliases.push_back(kf::lowerDefault(alias));
  // All aliases are tried for equality before any is tried as a prefix. With aliases "python3" and
  // "py", the query "py" scores 400, not the 300 that the first alias would give.
  if (std::any_of(aliases.begin(), aliases.end(),
                  [&](const kf::Text& alias) { return kf::textEqual(alias, foldedQuery); })) {
    return aliasExactScore;
  }
  if (std::any_of(aliases.begin(), aliases.end(),
                  [&](const kf::Text& alias) { return kf::hasPrefix(alias, foldedQuery); })) {
    return aliasPrefixScore;
  }
  // Exact and prefix matches have returned by now, so a remaining match is a substring one. It
  // comes last because both alias scores are higher.
  if (canonicalMatch) return substringScore;
  return std::nullopt;
}

size_t cutLength(size_t available, int64_t limit) {
  // Must come before the cast: a negative limit would become a huge `size_t` and keep everything.
  if (limit <= 0) return 0;
  return std::min(available, static_cast<size_t>(limit));
}

}  // namespace

kf::Text normalizeSearchKey(kf::TextView query) { return kf::foldWordsKey(query); }

std::optional<TextMatch> matchText(kf::TextView candidate, kf::TextView query) {
  // The order of the tests matters, since equal texts are also prefixes and substrings of each
  // other.
  if (kf::textEqual(candidate, query)) return TextMatch{.tier = TextMatch::Tier::exact};
  if (kf::hasPrefix(candidate, query)) {
    return TextMatch{.tier = TextMatch::Tier::prefix,
                     .extraLength = kf::charCount(candidate) - kf::charCount(query)};
  }
  if (kf::contains(candidate, query)) return TextMatch{.tier = TextMatch::Tier::substring};
  return std::nullopt;
}

std::optional<double> sharedTierScore(kf::TextView candidate, kf::TextView foldedQuery) {
  const auto match = matchText(kf::lowerDefault(candidate), foldedQuery);
  if (!match) return std::nullopt;
  switch (match->tier) {
    case TextMatch::Tier::exact:
      return exactScore;
    case TextMatch::Tier::prefix: {
      // "Median" against "me" has four extra characters and scores 496.
      const double score = prefixBase - static_cast<double>(match->extraLength);
      if (score <= 0) return std::nullopt;
      return score;
    }
    case TextMatch::Tier::substring:
      return substringScore;
  }
  return std::nullopt;
}

std::vector<Suggestion> rankedSuggestions(std::vector<Suggestion> suggestions, int64_t limit) {
  const size_t kept = cutLength(suggestions.size(), limit);
  if (kept == 0) return {};
  // The labels' NFC forms are made once, not at every comparison.
  std::vector<std::pair<kf::Text, Suggestion>> keyed;
  keyed.reserve(suggestions.size());
  for (Suggestion& suggestion : suggestions) {
    // The key is taken before the next line moves the suggestion away.
    kf::Text key = kf::nfc(suggestion.displayLabel);
    keyed.emplace_back(std::move(key), std::move(suggestion));
  }
  // Scores must not be NaN, or the comparison would no longer be a valid ordering for the sort.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.score != b.second.score) return a.second.score > b.second.score;
    return kf::textLess(a.first, b.first);
  });
  std::vector<Suggestion> result;
  result.reserve(kept);
  for (size_t i = 0; i < kept; ++i) result.push_back(std::move(keyed[i].second));
  return result;
}

std::vector<Suggestion> rankedVocabulary(std::span<const VocabularyName> names, kf::TextView query,
                                         int64_t limit, const SuggestionKind& kind) {
  const kf::Text folded = normalizeSearchKey(query);
  // An empty query is a prefix of every name and would rank them by length, so it is answered here
  // without scoring or sorting.
  if (folded.empty()) {
    std::vector<Suggestion> result;
    const size_t kept = cutLength(names.size(), limit);
    result.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
      result.push_back(vocabularySuggestion(names[i], kind, unrankedScore));
    }
    return result;
  }
  std::vector<Suggestion> scored;
  for (const VocabularyName& name : names) {
    if (const auto score = vocabularyScore(name, folded)) {
      scored.push_back(vocabularySuggestion(name, kind, *score));
    }
  }
  return rankedSuggestions(std::move(scored), limit);
}

}  // namespace kestrow::autocomplete
