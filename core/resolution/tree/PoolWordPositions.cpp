#include "core/resolution/tree/PoolWordPositions.h"

#include <cassert>
#include <utility>

namespace kestrow::resolution {

namespace {

// Calls `visit(position, candidate)` for every candidate of `pools` whose entry position lies
// within `entries`, in one fixed order; stops at the first `visit` that answers false.
template <class Visit>
bool forEachCandidate(const DocumentPoolStructures& pools, std::size_t entryCount, Visit&& visit) {
  for (const auto& [type, list] : pools.candidatesByType) {
    for (const ResolutionCore::Candidate& candidate : list) {
      if (candidate.entryIndex < 0 ||
          static_cast<std::size_t>(candidate.entryIndex) >= entryCount) {
        continue;
      }
      if (!visit(static_cast<std::size_t>(candidate.entryIndex), candidate)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<PoolWordPositions> PoolWordPositions::takeFrom(
    DocumentPoolWords& poolWords, const DocumentPoolStructures& pools,
    const std::vector<DocumentEntry>& entries, std::size_t minimumWords) {
  if (poolWords.empty() || poolWords.size() < minimumWords) return std::nullopt;
  PoolWordPositions positions;
  positions.computed_.assign(entries.size(), false);
  std::vector<bool> seen(entries.size(), false);
  // Each word list found on its candidate leaves the map, so that one list is never taken twice;
  // a position holding two candidates would leave the rebuild unsure which one to read.
  const bool distinct =
      forEachCandidate(pools, entries.size(), [&](std::size_t position, const auto& candidate) {
        if (seen[position]) return false;
        seen[position] = true;
        const auto found = poolWords.find(entries[position].id);
        if (found == poolWords.end() || !found->second.sharesWith(candidate.words)) return true;
        poolWords.erase(found);
        positions.computed_[position] = true;
        ++positions.count_;
        return true;
      });
  if (!distinct || !poolWords.empty()) {
    // Put back what was taken: the map holds exactly the words it held.
    for (auto& [id, words] : positions.words(pools, entries)) {
      poolWords.emplace(id, std::move(words));
    }
    return std::nullopt;
  }
  DocumentPoolWords().swap(poolWords);
  return positions;
}

DocumentPoolWords PoolWordPositions::words(const DocumentPoolStructures& pools,
                                           const std::vector<DocumentEntry>& entries) const {
  DocumentPoolWords words;
  words.reserve(count_);
  forEachCandidate(pools, entries.size(), [&](std::size_t position, const auto& candidate) {
    if (position < computed_.size() && computed_[position]) {
      words.emplace(entries[position].id, candidate.words);
    }
    return true;
  });
  assert((words.size() == count_ || computed_.size() != entries.size()) &&
         "every taken list is read back from its candidate");
  return words;
}

}  // namespace kestrow::resolution
