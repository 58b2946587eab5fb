#pragma once

#include <memory>
#include <set>
#include <vector>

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
  std::vector<search::FootnotePair> pairs(
      const kf::Text& path, const std::vector<std::shared_ptr<document::ItemNode>>& items,
      const std::set<int64_t>& touchedLines, bool resolutionReused, kf::PerfRecorder* recorder);

  [[nodiscard]] const kf::BoundedLRU<kf::Text, std::vector<search::FootnotePair>>&
  lastFootnotePairs() const {
    return lastFootnotePairs_;
  }

 private:
  kf::BoundedLRU<kf::Text, std::vector<search::FootnotePair>> lastFootnotePairs_{capacity};
};

}  // namespace kestrow::sync
