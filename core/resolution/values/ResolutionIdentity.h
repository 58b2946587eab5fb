#pragma once

#include <concepts>
#include <cstddef>
#include <functional>

namespace kestrow::resolution {

// What the engine asks of an item identity: a value that can be copied, compared and hashed.
// The document path uses the tree's node id, the preview path a plain integer; the engine
// never looks inside one.
template <class ID>
concept ResolutionIdentity = std::regular<ID> && requires(const ID& id) {
  { std::hash<ID>{}(id) } -> std::convertible_to<std::size_t>;
};

}  // namespace kestrow::resolution
