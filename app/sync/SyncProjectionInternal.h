#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

// What the stages of the projection (SyncProjection.cpp, SyncLineSplice.cpp, SyncDigests.cpp,
// SyncProcessedItems.cpp) share.
namespace kestrow::sync::projection {

// Replaces the elements [first, last) of `list` with `replacement`, moving the elements after
// them once (an erase followed by an insert would move them twice).
template <class T>
void replaceRange(std::vector<T>& list, std::size_t first, std::size_t last,
                  std::vector<T>&& replacement) {
  const std::size_t common = std::min(last - first, replacement.size());
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(first);
  std::move(replacement.begin(), replacement.begin() + static_cast<std::ptrdiff_t>(common), at);
  if (replacement.size() > common) {
    list.insert(at + static_cast<std::ptrdiff_t>(common),
                std::make_move_iterator(replacement.begin() + static_cast<std::ptrdiff_t>(common)),
                std::make_move_iterator(replacement.end()));
  } else {
    list.erase(at + static_cast<std::ptrdiff_t>(common),
               list.begin() + static_cast<std::ptrdiff_t>(last));
  }
}

}  // namespace kestrow::sync::projection
