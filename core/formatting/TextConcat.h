#pragma once

#include <initializer_list>

#include "platform/base/Text.h"

namespace kestrow::formatting {

// The pieces joined into one text with a single allocation. Preferred to chains of `+` on
// UTF-16 strings, which g++ 12 at -O3 misreads as overlapping copies (-Wrestrict).
[[nodiscard]] inline kf::Text concat(std::initializer_list<kf::TextView> pieces) {
  size_t length = 0;
  for (const kf::TextView piece : pieces) length += piece.size();
  kf::Text joined;
  joined.reserve(length);
  for (const kf::TextView piece : pieces) joined.append(piece);
  return joined;
}

}  // namespace kestrow::formatting
