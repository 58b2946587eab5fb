#pragma once

#include <cstdint>
#include <limits>

namespace kestrow::sync {

// How the lines of a document moved from one run's result to the next: the items starting on
// the old lines [from, oldEnd) gave way to those starting on [from, oldEnd + delta), and every
// item from `oldEnd` on is the same object, moved by `delta`. `oldEnd` is the largest integer
// when no item lay below the edit.
struct SplicedLines {
  int64_t from = 0;
  int64_t oldEnd = 0;
  int64_t delta = 0;
  // The change in the document's number of items.
  int64_t itemDelta = 0;

  // The first line below the new lines (the largest integer when nothing lay below).
  [[nodiscard]] int64_t newEnd() const;
  bool operator==(const SplicedLines&) const = default;
};

inline int64_t SplicedLines::newEnd() const {
  return oldEnd == std::numeric_limits<int64_t>::max() ? oldEnd : oldEnd + delta;
}

}  // namespace kestrow::sync
