/*
 * Decides which notes match a query and in what order. `rankIndices` does the main work: it trims
 * and folds the query, gives each candidate the best tier among its title and aliases, drops those
 * without one, sorts the rest and cuts to the limit. `tier` tries its tests from strongest to
 * weakest, using `findOccurrence` to tell a word start from the inside of a word. During a ranking
 * the scored entries point into the caller's candidates, which must stay in place until it
 * returns.
 */
#include "app/switcher/NoteSwitcherScorer.h"

#include <algorithm>

#include "platform/base/CaseFold.h"

namespace kestrow::switcher {

// Text made only of blanks gives an empty result: `start` runs up to `end` and the second loop has
// nothing left to do.
kf::Text trimSpacesAndTabs(kf::TextView text) {
  const auto isBlank = [](char16_t unit) { return unit == u' ' || unit == u'\t'; };
  size_t start = 0;
  size_t end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return kf::Text(text.substr(start, end - start));
}

// The bounds mirror the enum's values, so a new tier needs a new bound here.
std::optional<NoteSwitcherScorer::Tier> NoteSwitcherScorer::tierFromRawValue(int64_t rawValue) {
  if (rawValue < 0 || rawValue > 3) return std::nullopt;
  return static_cast<Tier>(rawValue);
}

// An occurrence inside a word is only remembered as -1 while the scan goes on, because a later one
// may start a word. With a space as separator, "art" in "smart art" matches at 2, inside a word,
// and then at 6, which is returned. A query longer than the text never enters the loop.
std::optional<int64_t> NoteSwitcherScorer::findOccurrence(const FoldedText& query,
                                                          const FoldedText& text) {
  std::optional<int64_t> found;
  for (int64_t start = 0; start + query.size() <= text.size(); ++start) {
    if (!text.matchesAt(query, start)) continue;
    if (start == 0 || text.isSeparator(start - 1)) return start;
    found = -1;
  }
  return found;
}

std::optional<NoteSwitcherScorer::Tier> NoteSwitcherScorer::tier(kf::TextView query,
                                                                 kf::TextView text) {
  return tier(FoldedText(query), FoldedText(text));
}

// The prefix test must come first: `findOccurrence` would also report a match at 0, but that would
// rank as a word boundary. The fuzzy test comes last and only its success counts; the score is not
// kept.
std::optional<NoteSwitcherScorer::Tier> NoteSwitcherScorer::tier(const FoldedText& query,
                                                                 const FoldedText& folded) {
  if (query.isEmpty()) return std::nullopt;
  if (folded.size() < query.size()) return std::nullopt;
  if (folded.matchesAt(query, 0)) return Tier::prefix;
  if (const auto occurrence = findOccurrence(query, folded)) {
    return *occurrence >= 0 ? Tier::wordBoundary : Tier::substring;
  }
  if (fuzzyMatchScore(query, folded)) return Tier::subsequence;
  return std::nullopt;
}

// After the second test either both entries have an MRU position or neither has, so checking
// `a.mru` covers both. The unique id settles the remaining ties, which makes the order independent
// of the input's.
bool NoteSwitcherScorer::compareScoredCandidates(const Scored& a, const Scored& b) {
  if (a.tier != b.tier) return a.tier > b.tier;
  if (a.mru.has_value() != b.mru.has_value()) return a.mru.has_value();
  if (a.mru && *a.mru != *b.mru) return *a.mru < *b.mru;
  const Candidate& left = *a.candidate;
  const Candidate& right = *b.candidate;
  if (left.updatedAt.secondsSinceReference != right.updatedAt.secondsSinceReference) {
    return left.updatedAt.secondsSinceReference > right.updatedAt.secondsSinceReference;
  }
  if (const int order = kf::localizedStandardCompare(left.title, right.title); order != 0) {
    return order < 0;
  }
  return left.id < right.id;
}

// Passing the candidate count as the limit keeps every match; the results are copies.
std::vector<NoteSwitcherScorer::Candidate> NoteSwitcherScorer::rank(
    kf::TextView query, const std::vector<Candidate>& candidates, const MRUIndex& mruIndex,
    FoldedTextCache* cache) {
  std::vector<Candidate> ranked;
  for (const size_t index : rankIndices(query, candidates, mruIndex, cache, candidates.size())) {
    ranked.push_back(candidates[index]);
  }
  return ranked;
}

std::vector<size_t> NoteSwitcherScorer::rankIndices(kf::TextView query,
                                                    const std::vector<Candidate>& candidates,
                                                    const MRUIndex& mruIndex,
                                                    FoldedTextCache* cache, size_t limit) {
  const kf::Text trimmed = trimSpacesAndTabs(query);
  const auto positionOf = [&](const Candidate& candidate) -> std::optional<int64_t> {
    const auto found = mruIndex.find(candidate.id);
    if (found == mruIndex.end()) return std::nullopt;
    return found->second;
  };
  std::vector<Scored> scored;
  scored.reserve(candidates.size());
  // With nothing typed everyone gets the same tier, so recent use decides first, then date, title
  // and id.
  if (trimmed.empty()) {
    for (const Candidate& candidate : candidates) {
      scored.push_back(
          {.candidate = &candidate, .tier = Tier::prefix, .mru = positionOf(candidate)});
    }
  } else {
    const FoldedText folded(trimmed);
    const auto tierOf = [&](const kf::Text& text) {
      return cache ? tier(folded, cache->fold(text)) : tier(folded, FoldedText(text));
    };
    for (const Candidate& candidate : candidates) {
      std::optional<Tier> best = tierOf(candidate.title);
      for (const kf::Text& alias : candidate.aliases) {
        // Nothing beats a prefix match, so the remaining aliases needn't be folded or tested.
        if (best == Tier::prefix) break;
        const auto aliasTier = tierOf(alias);
        if (aliasTier && (!best || *aliasTier > *best)) best = aliasTier;
      }
      if (!best) continue;
      scored.push_back({.candidate = &candidate, .tier = *best, .mru = positionOf(candidate)});
    }
  }
  // All matches are sorted before the limit applies, so the cut removes the weakest ones.
  std::stable_sort(scored.begin(), scored.end(), compareScoredCandidates);
  std::vector<size_t> ranked;
  ranked.reserve(std::min(scored.size(), limit));
  for (const Scored& entry : scored) {
    if (ranked.size() >= limit) break;
    // Subtracting the start of the array turns the pointer back into a position; this holds
    // because each entry points into `candidates` itself.
    ranked.push_back(static_cast<size_t>(entry.candidate - candidates.data()));
  }
  return ranked;
}

}  // namespace kestrow::switcher
