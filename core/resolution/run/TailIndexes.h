#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "core/resolution/run/CandidateIndexCache.h"
#include "core/resolution/run/ExactNameIndexCache.h"
#include "core/resolution/run/ExactNameKey.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"

// The candidates a run appends to a type's list past the line-ordered prefix that the run's
// indexes cover: each matched write-to adds the item it writes, while the run walks down the
// note. On a long note with many write-tos this tail grows with the note, and every directive
// below would look at all of it. Past a few candidates the tail is looked up through indexes
// that grow with it instead, giving the same candidates in the same order.
namespace kestrow::resolution::ResolutionCore {

// Up to this many tail candidates of a type are scanned one by one; beyond it the tail
// indexes answer. Both give the same candidates.
inline constexpr std::size_t linearTailLimit = 32;

// One run's indexes over the tails of its candidate lists, per type: a fuzzy word index and an
// exact-name index over list positions. Each files the candidates appended since it was last
// asked, so a tail candidate is indexed once per run. Per run, on the run's thread only.
class TailIndexes {
 public:
  // The positions in candidates[covered, size) with a searchable word that begins with each
  // non-empty word of `queryWords`, on lines strictly between `lowerLine` and `upperLine`,
  // ascending: a superset of the tail candidates a fuzzy match of those words can pick, in list
  // order. Unset when the tail is short enough to scan, or when no query word is non-empty
  // (which no index can narrow).
  template <ResolutionIdentity ID>
  std::optional<std::vector<std::size_t>> wordHits(
      markup::ItemType type, const std::vector<Candidate>& candidates, std::size_t covered,
      const std::vector<kf::Text>& queryWords, int64_t lowerLine, int64_t upperLine,
      const std::vector<ResolutionEntry<ID>>& entries) {
    if (candidates.size() <= covered + linearTailLimit) return std::nullopt;
    if (std::all_of(queryWords.begin(), queryWords.end(),
                    [](const kf::Text& word) { return word.empty(); })) {
      return std::nullopt;
    }
    WordTail& tail = words_[type];
    if (tail.filed < covered) tail.filed = covered;
    for (; tail.filed < candidates.size(); ++tail.filed) {
      const Candidate& candidate = candidates[tail.filed];
      tail.index.upsert({.id = static_cast<int64_t>(tail.filed),
                         .line = entries[static_cast<std::size_t>(candidate.entryIndex)].line,
                         .words = candidate.words,
                         .displayWords = candidate.displayWords});
    }
    std::vector<std::size_t> positions;
    if (upperLine - lowerLine <= 1) return positions;
    const search::LineWindow lines{.lowerBound = lowerLine + 1, .upperBound = upperLine};
    for (const auto* hit : tail.index.superset(queryWords, lines)) {
      positions.push_back(static_cast<std::size_t>(hit->id));
    }
    std::sort(positions.begin(), positions.end());
    return positions;
  }

  // The positions in candidates[covered, size) whose content, or their entry's display
  // content, has exactly `key` (a composed exact-name key, see `exactNameKey`), ascending.
  // Unset when the tail is short enough to scan.
  template <ResolutionIdentity ID>
  std::optional<std::vector<int64_t>> keyHits(markup::ItemType type,
                                              const std::vector<Candidate>& candidates,
                                              std::size_t covered, const kf::Text& key,
                                              const std::vector<ResolutionEntry<ID>>& entries,
                                              const TextTransform& transform) {
    if (candidates.size() <= covered + linearTailLimit) return std::nullopt;
    KeyTail& tail = keys_[type];
    if (tail.filed < covered) tail.filed = covered;
    for (; tail.filed < candidates.size(); ++tail.filed) {
      const Candidate& candidate = candidates[tail.filed];
      const auto position = static_cast<int64_t>(tail.filed);
      const auto& entry = entries[static_cast<std::size_t>(candidate.entryIndex)];
      kf::Text contentKey = exactNameKey(entry.content, transform);
      const auto& display = entry.displayContent();
      if (display) {
        kf::Text displayKey = exactNameKey(*display, transform);
        if (displayKey != contentKey) tail.index[std::move(displayKey)].push_back(position);
      }
      tail.index[std::move(contentKey)].push_back(position);
    }
    const auto found = tail.index.find(key);
    if (found == tail.index.end()) return std::vector<int64_t>{};
    return found->second;
  }

 private:
  struct WordTail {
    std::size_t filed = 0;  // list positions below it are in the index (or covered)
    PositionIndex index;
  };
  struct KeyTail {
    std::size_t filed = 0;
    ExactNameIndex index;
  };
  std::unordered_map<markup::ItemType, WordTail> words_;
  std::unordered_map<markup::ItemType, KeyTail> keys_;
};

// Compiled once in the library (run/RunIndexes<Identity>.cpp) for the identities in use.
extern template std::optional<std::vector<std::size_t>> TailIndexes::wordHits(
    markup::ItemType, const std::vector<Candidate>&, std::size_t, const std::vector<kf::Text>&,
    int64_t, int64_t, const std::vector<ResolutionEntry<document::NodeID>>&);
extern template std::optional<std::vector<std::size_t>> TailIndexes::wordHits(
    markup::ItemType, const std::vector<Candidate>&, std::size_t, const std::vector<kf::Text>&,
    int64_t, int64_t, const std::vector<ResolutionEntry<int64_t>>&);
extern template std::optional<std::vector<std::size_t>> TailIndexes::wordHits(
    markup::ItemType, const std::vector<Candidate>&, std::size_t, const std::vector<kf::Text>&,
    int64_t, int64_t, const std::vector<ResolutionEntry<int>>&);

}  // namespace kestrow::resolution::ResolutionCore
