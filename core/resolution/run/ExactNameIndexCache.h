#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/run/ExactNameKey.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// From an exact-name key to the ascending positions of the candidates carrying it.
using ExactNameIndex = std::unordered_map<kf::Text, std::vector<int64_t>>;

// One run's exact-name indexes, one per item type, built on first demand and shared by every
// later directive of the run, so a candidate's key is computed once per run rather than once
// per directive. Per run, on the run's thread only.
//
// Building an index keys every candidate of its type, which a run that resolves a few
// directives with narrow windows (a segment of a long note) never repays. So a lookup whose
// window holds few candidates scans that window instead, and the keys such scans compute are
// counted: once a scan would take the count past the number of candidates the index would
// cover, or a window holds more than half of them, the index is built. A run thus keys at most
// about twice what the index alone would have.
class ExactNameIndexCache {
 public:
  std::unordered_map<markup::ItemType, ExactNameIndex> byType;
  // Candidates keyed by window scans so far, per type (only before its index exists).
  std::unordered_map<markup::ItemType, int64_t> scannedByType;

  // Whether a lookup of `type` over `inWindow` candidates of the `covered` ones should scan the
  // window rather than build (or use) the index.
  [[nodiscard]] bool scansWindow(markup::ItemType type, int64_t inWindow, int64_t covered) const {
    if (byType.contains(type) || inWindow * 2 > covered) return false;
    const auto scanned = scannedByType.find(type);
    return (scanned == scannedByType.end() ? 0 : scanned->second) + inWindow <= covered;
  }

  // The index of `type` over the first `count` candidates, keyed by the exact-name key of each
  // candidate's content and, when its entry has one that keys differently, of its display
  // content: a position is listed at most once under a key and under at most two keys. As with
  // the fuzzy cache, the first call for a type decides what is covered.
  template <ResolutionIdentity ID>
  const ExactNameIndex& index(markup::ItemType type, const std::vector<Candidate>& candidates,
                              int64_t count, const std::vector<ResolutionEntry<ID>>& entries,
                              const TextTransform& transform) {
    if (const auto found = byType.find(type); found != byType.end()) return found->second;
    assert(count >= 0 && static_cast<std::size_t>(count) <= candidates.size());
    ExactNameIndex map;
    for (int64_t i = 0; i < count; ++i) {
      const Candidate& candidate = candidates[static_cast<std::size_t>(i)];
      const auto& entry = entries[static_cast<std::size_t>(candidate.entryIndex)];
      kf::Text contentKey = exactNameKey(entry.content, transform);
      const auto& display = entry.displayContent;
      if (display) {
        kf::Text displayKey = exactNameKey(*display, transform);
        if (displayKey != contentKey) map[std::move(displayKey)].push_back(i);
      }
      map[std::move(contentKey)].push_back(i);
    }
    return byType.emplace(type, std::move(map)).first->second;
  }
};

}  // namespace kestrow::resolution::ResolutionCore
