#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"

namespace kestrow::formatting {

// A footnote sentinel: the caret glued to the end of a word. `charOffset` is the caret's position
// in its item's text, in UTF-16 code units.
struct SentinelToken {
  int64_t charOffset = 0;
  bool operator==(const SentinelToken&) const = default;
};

// {"charOffset": n}
kf::Json toJson(const SentinelToken& token);

}  // namespace kestrow::formatting

template <>
struct kf::JsonDecode<kestrow::formatting::SentinelToken> {
  // An object with the integer "charOffset"; other keys are ignored.
  static JsonResult<kestrow::formatting::SentinelToken> decode(const Json& value,
                                                               const std::string& path);
};
