#pragma once

#include <cstdint>

namespace kestrow::search {

// A footnote sentinel: the caret glued to the end of a word. `charOffset` is the caret's position
// in its item's text, in UTF-16 code units.
struct SentinelToken {
  int64_t charOffset = 0;
  bool operator==(const SentinelToken&) const = default;
};

}  // namespace kestrow::search
