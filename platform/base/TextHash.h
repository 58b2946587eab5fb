#pragma once

#include <cstddef>
#include <functional>

#include "platform/base/Text.h"

namespace kf {

// Hashes a text by its units, for unordered containers keyed by `Text` and looked up by
// `TextView` (with `std::equal_to<>`), so that a lookup makes no copy of its key.
struct TextViewHash {
  using is_transparent = void;
  std::size_t operator()(TextView text) const { return std::hash<TextView>{}(text); }
};

}  // namespace kf
