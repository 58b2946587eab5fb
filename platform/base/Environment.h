#pragma once

#include <cstdlib>
#include <optional>
#include <string_view>

namespace kf {

// The process environment's value of `name` as it stands now; none when it is not set (an empty
// value is a value). The view lasts until the environment is changed.
[[nodiscard]] inline std::optional<std::string_view> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace kf
