#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

// The stored lists of the display settings: compact JSON arrays of strings under string keys.
namespace kestrow::settings {

// The strings of a JSON array; a text that is not JSON, not an array, or holds anything but
// strings reads as the empty list.
[[nodiscard]] std::vector<kf::Text> decodeStringArray(std::string_view text);

// The compact JSON array of `list` in its order; "[]" when it cannot be written.
[[nodiscard]] std::string encodeStringArray(const std::vector<kf::Text>& list);

}  // namespace kestrow::settings
