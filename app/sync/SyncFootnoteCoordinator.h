#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/document/SharedItem.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/BoundedLRU.h"
#include "platform/base/Text.h"

namespace kf {
class PerfRecorder;
}  // namespace kf

namespace kestrow::document {
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::sync {

// Remembers each note's last footnote pairs so that a sync whose edit cannot have changed them
// skips the walk over every item. One per sync engine; main thread only.
class SyncFootnoteCoordinator {
 public:
  static constexpr int64_t capacity = 64;

  // The pairs of `items` (projected, ordered by first line). Pairing is skipped, and the stored
  // list returned, only when the resolution was reused and every touched line starts an item
  // without sentinels, which is no definition and which no stored pair names. Times a full pairing
  // as "FootnotePair" into `recorder` when given one. Stores the result in every case.
  // `restated`, when given, are the indices in `items` of rows made afresh although no edit
  // reached their lines (their resolution or their section changed): of what pairing reads, only
  // whether they are left out of it can have changed. The stored pairs then still stand when each
  // of them that holds sentinels or is a definition is left out now exactly when no stored pair
  // names its line.
  std::vector<search::FootnotePair> pairs(const kf::Text& path,
                                          const std::vector<document::ItemPtr>& items,
                                          const std::set<int64_t>& touchedLines,
                                          bool resolutionReused, kf::PerfRecorder* recorder,
                                          const std::vector<std::size_t>* restated = nullptr);

  // After an edit that replaced lines without footnote sentinels or definitions by others
  // without: the stored pairs with every line from `oldMovedFrom` on moved by `delta`. None (and
  // nothing stored) when there are no stored pairs or one names a line in [`windowStart`,
  // `oldMovedFrom`), which the edit replaced.
  std::optional<std::vector<search::FootnotePair>> shiftedPairs(const kf::Text& path,
                                                                int64_t windowStart,
                                                                int64_t oldMovedFrom,
                                                                int64_t delta);

  [[nodiscard]] const kf::BoundedLRU<kf::Text, std::vector<search::FootnotePair>>&
  lastFootnotePairs() const {
    return lastFootnotePairs_;
  }

 private:
  kf::BoundedLRU<kf::Text, std::vector<search::FootnotePair>> lastFootnotePairs_{capacity};
};

}  // namespace kestrow::sync
