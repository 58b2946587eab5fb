#pragma once

#include <string>
#include <utility>

#include "platform/base/Expected.h"

namespace kestrow::math {

// The one failure of the math language: dates, units, operators, functions, the expression
// parser and table formulas all fail with it. `message` is fixed English text shown to the
// user as the result. The expression parser exposes it as its nested `Error`.
struct MathError {
  std::string message;

  bool operator==(const MathError&) const = default;
};

template <class T>
using MathResult = kf::Expected<T, MathError>;

// The error side of a MathResult: `return mathError("Division by zero");`.
[[nodiscard]] inline kf::Unexpected<MathError> mathError(std::string message) {
  return kf::unexpected(MathError{.message = std::move(message)});
}

}  // namespace kestrow::math
