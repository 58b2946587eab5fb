#pragma once

#include <cstdint>
#include <optional>

namespace kestrow::editor {

// How the page's lines moved since it was last sent marks: lines [from, oldEnd) (from 0, as they
// stood) gave way to lines [from, oldEnd + delta), and the lines after them moved by `delta`.
// Where no line moved, `from` is `oldEnd` and `delta` 0.
struct LineMove {
  int64_t from = 0;
  int64_t oldEnd = 0;
  int64_t delta = 0;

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
