#pragma once

#include <tl/expected.hpp>

namespace kf {

// Result of an operation a caller must handle. An alias so that moving to std::expected
// later touches this file only.
template <class T, class E>
using Expected = tl::expected<T, E>;

template <class E>
using Unexpected = tl::unexpected<E>;

// Builds the error side: `return kf::unexpected(ParseError::empty);`.
template <class E>
[[nodiscard]] constexpr Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

}  // namespace kf
