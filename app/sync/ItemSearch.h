#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/document/ItemNode.h"

namespace kestrow::sync {

// The index of the item whose first line is `line`, in items ordered by first line (binary
// search); none when no item starts there. Main thread: reads the nodes.
template <class Pointer>
std::optional<std::size_t> itemIndexStartingAt(const std::vector<Pointer>& items, int64_t line) {
  const auto found = std::lower_bound(
      items.begin(), items.end(), line,
      [](const Pointer& item, int64_t wanted) { return item->range().start.line < wanted; });
  if (found == items.end() || (*found)->range().start.line != line) return std::nullopt;
  return static_cast<std::size_t>(found - items.begin());
}

}  // namespace kestrow::sync
