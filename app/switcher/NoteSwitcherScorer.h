#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/switcher/FuzzyMatchScore.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::switcher {

// Which notes the note switcher offers for a query, best first: pure functions over the
// candidates and their most-recently-used positions. Keeps no state and has no result limit.
class NoteSwitcherScorer {
 public:
  NoteSwitcherScorer() = delete;

  struct Candidate {
    // The note's vault path: unique among candidates, the key of the MRU index.
    kf::Text id;
    kf::Text title;
    std::vector<kf::Text> aliases;
    kf::Date updatedAt;
    bool operator==(const Candidate&) const = default;
  };

  // A higher tier is a better match.
  enum class Tier : int64_t { subsequence = 0, substring = 1, wordBoundary = 2, prefix = 3 };
  // None outside 0...3.
  [[nodiscard]] static std::optional<Tier> tierFromRawValue(int64_t rawValue);

  struct Scored {
    const Candidate* candidate = nullptr;
    Tier tier = Tier::subsequence;
    // The candidate's position in the MRU order (smaller: more recent); none outside it.
    std::optional<int64_t> mru;
  };

  // Vault path -> position, 0 the most recently opened.
  using MRUIndex = std::unordered_map<kf::Text, int64_t>;

  // The matching candidates, best first; each one of the inputs, at most once. A query of only
  // spaces and tabs keeps every candidate.
  // `cache`, when given, keeps the folded titles and aliases for the next call.
  [[nodiscard]] static std::vector<Candidate> rank(kf::TextView query,
                                                   const std::vector<Candidate>& candidates,
                                                   const MRUIndex& mruIndex,
                                                   FoldedTextCache* cache = nullptr);
  // The same as positions in `candidates`, at most `limit` of them.
  [[nodiscard]] static std::vector<size_t> rankIndices(kf::TextView query,
                                                       const std::vector<Candidate>& candidates,
                                                       const MRUIndex& mruIndex,
                                                       FoldedTextCache* cache, size_t limit);
  // The tier at which `text` (a title or an alias) matches `query`, or none.
  [[nodiscard]] static std::optional<Tier> tier(kf::TextView query, kf::TextView text);
  [[nodiscard]] static std::optional<Tier> tier(const FoldedText& query, const FoldedText& text);
  // Whether `a` sorts before `b`: tier, MRU position, newer date, title, id.
  [[nodiscard]] static bool compareScoredCandidates(const Scored& a, const Scored& b);
  // The first start of `query` in `text` at a word boundary, else -1 when it occurs only inside
  // words, else none.
  [[nodiscard]] static std::optional<int64_t> findOccurrence(const FoldedText& query,
                                                             const FoldedText& text);
};

// Spaces and tabs trimmed from both ends (line breaks stay).
[[nodiscard]] kf::Text trimSpacesAndTabs(kf::TextView text);

}  // namespace kestrow::switcher
