#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/run/ExactNameIndexCache.h"
#include "core/resolution/run/ExactNameKey.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/run/TailIndexes.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

// Exact whole-phrase lookup: whether some item (or named block) of a type has exactly the key of
// a directive's phrase. It is how a directive whose text contains " @ " finds an item whose own
// text contains " @ " before the clause is read as a location.
namespace kestrow::resolution::ResolutionCore {

// The lines strictly between two bounds: lowerBound < line < upperBound. A directive passes its
// barrier line and its own line, so neither the rule nor the directive itself is a target.
struct OpenLineWindow {
  int64_t lowerBound = 0;
  int64_t upperBound = 0;

  [[nodiscard]] constexpr bool contains(int64_t line) const {
    return lowerBound < line && line < upperBound;
  }
};

// Which items a lookup may choose, by the statuses the calling pass reads. Borrows them.
template <ResolutionIdentity ID>
class ExactEligibility {
 public:
  using Statuses = typename ResolutionResult<ID>::Statuses;

  // A completion may take an item that is neither completed nor removed as the run sees it
  // (`effectiveStatus`): an item whose directive is being re-resolved counts as open.
  static ExactEligibility forCompletion(const Statuses& statuses,
                                        const std::unordered_set<ID>* applyScope = nullptr,
                                        const Statuses* priorStatuses = nullptr) {
    return ExactEligibility(Rule::completion, statuses, applyScope, priorStatuses);
  }

  // A removal may take any item this run has not removed; a completed item stays removable.
  static ExactEligibility forRemoval(const Statuses& statuses) {
    return ExactEligibility(Rule::removal, statuses, nullptr, nullptr);
  }

  // The statuses are borrowed, so a temporary map would dangle.
  static ExactEligibility forCompletion(Statuses&&, const std::unordered_set<ID>* = nullptr,
                                        const Statuses* = nullptr) = delete;
  static ExactEligibility forRemoval(Statuses&&) = delete;

  [[nodiscard]] bool admits(const ID& id) const {
    if (rule_ == Rule::removal) {
      const auto found = statuses_->find(id);
      return found == statuses_->end() || !found->second.isRemoved;
    }
    const NodeStatus status = effectiveStatus(id, *statuses_, applyScope_, priorStatuses_);
    return !status.isCompleted && !status.isRemoved;
  }

 private:
  enum class Rule : uint8_t { completion, removal };

  ExactEligibility(Rule rule, const Statuses& statuses, const std::unordered_set<ID>* applyScope,
                   const Statuses* priorStatuses)
      : rule_(rule), statuses_(&statuses), applyScope_(applyScope), priorStatuses_(priorStatuses) {}

  Rule rule_;
  const Statuses* statuses_;
  const std::unordered_set<ID>* applyScope_;
  const Statuses* priorStatuses_;
};

namespace detail {

inline kf::Text composedKey(kf::TextView key) {
  return kf::isNfc(key) ? kf::Text(key) : kf::nfc(key);
}

// Whether a candidate's content, or failing that its entry's display content, has `key`. The
// display key is computed only when the content key misses.
template <ResolutionIdentity ID>
bool hasExactKey(const Candidate& candidate, const kf::Text& key,
                 const std::vector<ResolutionEntry<ID>>& entries, const TextTransform& transform) {
  const auto& entry = entries[static_cast<std::size_t>(candidate.entryIndex)];
  if (exactNameKey(entry.content, transform) == key) return true;
  return entry.displayContent() && exactNameKey(*entry.displayContent(), transform) == key;
}

// The linear rule over candidates[from...]: the eligible in-window match with the greatest line,
// which must beat `bestLine`; on equal lines the earlier candidate stays.
template <ResolutionIdentity ID>
void scanForGreatestLine(const std::vector<Candidate>& candidates, std::size_t from,
                         const kf::Text& key, OpenLineWindow window,
                         const std::vector<ResolutionEntry<ID>>& entries,
                         const TextTransform& transform, const ExactEligibility<ID>& eligibility,
                         const Candidate*& best, int64_t& bestLine) {
  for (std::size_t i = from; i < candidates.size(); ++i) {
    const Candidate& candidate = candidates[i];
    const auto& entry = entries[static_cast<std::size_t>(candidate.entryIndex)];
    // The cheap tests first; the conditions are all required, so their order is free.
    if (!window.contains(entry.line) || entry.line <= bestLine) continue;
    if (!hasExactKey(candidate, key, entries, transform) || !eligibility.admits(entry.id)) {
      continue;
    }
    best = &candidate;
    bestLine = entry.line;
  }
}

}  // namespace detail

// The candidate of `type` whose text has exactly `key` (an exact-name key, see `exactNameKey`),
// lies in `window` and is eligible; of several, the one with the greatest line (the nearest
// above the directive). With `useIndex` and a cache, the first `indexedCounts[type]` candidates
// (which the caller keeps in ascending line order) are looked up through the run's exact-name
// index and only the tail beyond them is scanned (a long tail through `tailIndexes`, when
// given); every way returns the same candidate.
template <ResolutionIdentity ID>
std::optional<Candidate> findExactCandidate(
    kf::TextView key, markup::ItemType type, const CandidatesByType& candidatesByType,
    const IndexedCounts& indexedCounts, OpenLineWindow window,
    const std::vector<ResolutionEntry<ID>>& entries, bool useIndex, ExactNameIndexCache* indexCache,
    const TextTransform& transform, const ExactEligibility<ID>& eligibility,
    TailIndexes* tailIndexes = nullptr) {
  const auto list = candidatesByType.find(type);
  if (list == candidatesByType.end() || list->second.empty()) return std::nullopt;
  const std::vector<Candidate>& candidates = list->second;
  const kf::Text wanted = detail::composedKey(key);
  const Candidate* best = nullptr;
  int64_t bestLine = std::numeric_limits<int64_t>::min();

  if (!useIndex || indexCache == nullptr) {
    detail::scanForGreatestLine(candidates, 0, wanted, window, entries, transform, eligibility,
                                best, bestLine);
    return best ? std::optional<Candidate>(*best) : std::nullopt;
  }

  const auto counted = indexedCounts.find(type);
  const int64_t rawCount = counted == indexedCounts.end() ? 0 : counted->second;
  const auto covered = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<int64_t>(rawCount, 0)), candidates.size());
  // The covered candidates ascend with lines, so those inside the window are one run of
  // positions, [first, last).
  const auto lineAt = [&](const Candidate& candidate) {
    return entries[static_cast<std::size_t>(candidate.entryIndex)].line;
  };
  const auto coveredEnd = candidates.begin() + static_cast<std::ptrdiff_t>(covered);
  const auto first = std::partition_point(candidates.begin(), coveredEnd, [&](const Candidate& c) {
    return lineAt(c) <= window.lowerBound;
  });
  const auto last = std::partition_point(
      first, coveredEnd, [&](const Candidate& c) { return lineAt(c) < window.upperBound; });
  if (indexCache->scansWindow(type, last - first, static_cast<int64_t>(covered))) {
    // The greatest position with the key that is eligible: what the index path picks. A
    // candidate is compared by key hash first (kept for later scans and the index), and its
    // key is confirmed only when a hash matches.
    const uint64_t wantedHash = exactNameKeyHash(wanted);
    ExactNameIndexCache::KeyHashPages& hashes = indexCache->hashesOf(type);
    int64_t keyed = 0;
    for (auto position = last; position != first;) {
      --position;
      ++keyed;
      const auto index = static_cast<std::size_t>(position - candidates.begin());
      if (indexCache->keyHashes(hashes[index], *position, entries, transform).mayBe(wantedHash) &&
          eligibility.admits(entries[static_cast<std::size_t>(position->entryIndex)].id) &&
          detail::hasExactKey(*position, wanted, entries, transform)) {
        best = &*position;
        bestLine = lineAt(*position);
        break;
      }
    }
    indexCache->scannedByType[type] += keyed;
  } else {
    const ExactNameTable& index =
        indexCache->index(type, candidates, static_cast<int64_t>(covered), entries, transform);
    // Positions ascend with lines, so the last admissible one is the nearest: no comparison. A
    // position is taken only once its key is confirmed, since the table files by hash.
    const std::span<const ExactNameTable::Slot> hits = index.withHash(exactNameKeyHash(wanted));
    for (auto slot = hits.rbegin(); slot != hits.rend(); ++slot) {
      const Candidate& candidate = candidates[static_cast<std::size_t>(slot->position)];
      const auto& entry = entries[static_cast<std::size_t>(candidate.entryIndex)];
      if (window.contains(entry.line) && eligibility.admits(entry.id) &&
          detail::hasExactKey(candidate, wanted, entries, transform)) {
        best = &candidate;
        bestLine = entry.line;
        break;
      }
    }
  }
  if (rawCount < static_cast<int64_t>(candidates.size())) {
    std::optional<std::vector<int64_t>> keyed;
    if (tailIndexes) {
      keyed = tailIndexes->keyHits(type, candidates, covered, wanted, entries, transform);
    }
    if (keyed) {
      // The scan below over the tail candidates that have the key, in the same order.
      for (const int64_t position : *keyed) {
        const Candidate& candidate = candidates[static_cast<std::size_t>(position)];
        const auto& entry = entries[static_cast<std::size_t>(candidate.entryIndex)];
        if (!window.contains(entry.line) || entry.line <= bestLine) continue;
        if (!eligibility.admits(entry.id)) continue;
        best = &candidate;
        bestLine = entry.line;
      }
    } else {
      detail::scanForGreatestLine(candidates, covered, wanted, window, entries, transform,
                                  eligibility, best, bestLine);
    }
  }
  return best ? std::optional<Candidate>(*best) : std::nullopt;
}

// The named block of `type` whose name has exactly `key` and that has an eligible member inside
// `window` (any member qualifies it); of several, the one whose first line is greatest, ranked
// by its first member even when that member itself is outside the window or ineligible. Names
// are matched alone: display content and the index play no part.
template <ResolutionIdentity ID>
std::optional<BlockCandidate> findExactBlockCandidate(
    kf::TextView key, markup::ItemType type, const BlockCandidatesByType& blockCandidatesByType,
    const std::vector<ResolutionEntry<ID>>& entries, const TextTransform& transform,
    const ExactEligibility<ID>& eligibility, OpenLineWindow window) {
  const auto list = blockCandidatesByType.find(type);
  if (list == blockCandidatesByType.end()) return std::nullopt;
  const kf::Text wanted = detail::composedKey(key);
  const BlockCandidate* best = nullptr;
  int64_t bestScore = std::numeric_limits<int64_t>::min();
  for (const BlockCandidate& block : list->second) {
    if (block.entryIndices.empty()) continue;
    if (exactNameKey(block.name, transform) != wanted) continue;
    const bool qualifies =
        std::any_of(block.entryIndices.begin(), block.entryIndices.end(), [&](int64_t index) {
          const auto& member = entries[static_cast<std::size_t>(index)];
          return eligibility.admits(member.id) && window.contains(member.line);
        });
    if (!qualifies) continue;
    const int64_t score = entries[static_cast<std::size_t>(block.entryIndices.front())].line;
    if (score > bestScore) {
      best = &block;
      bestScore = score;
    }
  }
  return best ? std::optional<BlockCandidate>(*best) : std::nullopt;
}

}  // namespace kestrow::resolution::ResolutionCore
