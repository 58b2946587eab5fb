#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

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
  // The rows of the run's item list, by index: `rowsAt` onwards, `rowsMade` new rows took the
  // place of those the edit replaced, and off them only the rows `rowsRemade` (ascending indices
  // into the new list) may be other objects than those in their places before. `rowsSplicedFrom`
  // names the list spliced (null when unknown) for a reader holding a list, which holds it alive,
  // to tell whether it is that one: it is compared, never read through.
  const void* rowsSplicedFrom = nullptr;
  std::size_t rowsAt = 0;
  std::size_t rowsMade = 0;
  std::vector<std::size_t> rowsRemade;
  // Edits in place before the one that moved the lines (in the same batch) changed some of the
  // items the edit replaced: those shown on the old lines no longer read as they were shown, so
  // a reader compares what the new rows read with what it showed, never with those items.
  bool replacedChangedInPlace = false;

  // The first line below the new lines (the largest integer when nothing lay below).
  [[nodiscard]] int64_t newEnd() const;
  bool operator==(const SplicedLines&) const = default;
};

inline int64_t SplicedLines::newEnd() const {
  return oldEnd == std::numeric_limits<int64_t>::max() ? oldEnd : oldEnd + delta;
}

}  // namespace kestrow::sync
