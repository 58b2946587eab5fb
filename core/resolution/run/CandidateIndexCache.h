#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/search/FuzzyCandidateIndex.h"

namespace kestrow::resolution::ResolutionCore {

// A fuzzy word index over positions in a type's candidate list (not item identities).
using PositionIndex = search::FuzzyCandidateIndex<int64_t>;

// One run's fuzzy word indexes, one per item type, built the first time a handler asks for a
// type and shared by every later directive of the run. Created by the driver per run and never
// carried into the next; used on the run's thread only.
class CandidateIndexCache {
 public:
  std::unordered_map<markup::ItemType, PositionIndex> byType;

  // The index of `type` over the first `count` candidates of `candidates` (0 <= count <= size).
  // The first call for a type decides what is covered: later calls get the stored index
  // whatever list and count they pass (the handlers of one run pass the same ones, and the
  // leading candidates of a list do not change during a run). The reference stays valid for
  // the cache's lifetime.
  template <ResolutionIdentity ID>
  const PositionIndex& index(markup::ItemType type, const std::vector<Candidate>& candidates,
                             int64_t count, const std::vector<ResolutionEntry<ID>>& entries) {
    if (const auto found = byType.find(type); found != byType.end()) return found->second;
    assert(count >= 0 && static_cast<std::size_t>(count) <= candidates.size());
    std::vector<PositionIndex::Candidate> indexed;
    indexed.reserve(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      const Candidate& candidate = candidates[static_cast<std::size_t>(i)];
      indexed.push_back({.id = i,
                         .line = entries[static_cast<std::size_t>(candidate.entryIndex)].line,
                         .words = candidate.words,
                         .displayWords = candidate.displayWords});
    }
    return byType.emplace(type, PositionIndex(std::move(indexed))).first->second;
  }
};

// Compiled once in the library (run/RunIndexes<Identity>.cpp) for the identities in use.
extern template const PositionIndex& CandidateIndexCache::index(
    markup::ItemType, const std::vector<Candidate>&, int64_t,
    const std::vector<ResolutionEntry<document::NodeID>>&);
extern template const PositionIndex& CandidateIndexCache::index(
    markup::ItemType, const std::vector<Candidate>&, int64_t,
    const std::vector<ResolutionEntry<int64_t>>&);
extern template const PositionIndex& CandidateIndexCache::index(
    markup::ItemType, const std::vector<Candidate>&, int64_t,
    const std::vector<ResolutionEntry<int>>&);

}  // namespace kestrow::resolution::ResolutionCore
