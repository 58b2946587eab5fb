#pragma once

#include <cstdint>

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

}  // namespace kestrow::editor
