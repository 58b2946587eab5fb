#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/document/SharedItem.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered {

// The display number of each item, one counter per indent level. Returning to a shallower level
// drops the counters of every deeper level, so a nested list re-entered later counts from 1;
// a shallower counter goes on after deeper detours. Every ordinal is at least 1. Main thread.
[[nodiscard]] std::vector<int64_t> computeNumberedListOrdinals(
    const std::vector<document::ItemPtr>& items);

// The same over bare indent levels, for callers that hold no nodes.
[[nodiscard]] std::vector<int64_t> numberedListOrdinalsForLevels(
    const std::vector<int64_t>& levels);

}  // namespace kestrow::rendered
