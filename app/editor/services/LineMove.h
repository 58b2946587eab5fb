#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace kestrow::editor {

// How the page's lines moved since it was last sent marks: lines [from, oldEnd) (from 0, as they
// stood) gave way to lines [from, oldEnd + delta), and the lines after them moved by `delta`.
// Where no line moved, `from` is `oldEnd` and `delta` 0; `oldEnd` is the largest integer when
// no line lay below the edit.
struct LineMove {
  int64_t from = 0;
  int64_t oldEnd = 0;
  int64_t delta = 0;

  // The first line below the new lines (the largest integer when nothing lay below).
  [[nodiscard]] constexpr int64_t newEnd() const {
    return oldEnd == std::numeric_limits<int64_t>::max() ? oldEnd : oldEnd + delta;
  }
  bool operator==(const LineMove&) const = default;
};

// Where a mark on line `line` (from 0, as it stood) is after `move`: on its line moved with it,
// or, for a line the move replaced, not known (the page maps it somewhere among the new lines).
constexpr std::optional<int64_t> movedLine(const LineMove& move, int64_t line) {
  if (line >= move.oldEnd) return line + move.delta;
  if (line >= move.from) return std::nullopt;
  return line;
}

}  // namespace kestrow::editor
