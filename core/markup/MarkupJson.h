#pragma once

#include <map>
#include <optional>

#include "platform/base/Text.h"

// The JSON form of the markup settings values: an object whose values are all strings.
namespace kestrow::markup::json {

// Nothing unless `text` is a JSON object whose values are all strings.
std::optional<std::map<kf::Text, kf::Text>> decodeStringObject(kf::TextView text);

// The object with keys in sorted order and no whitespace; "/" is written "\/" like the
// platform encoder whose output the stored settings hold. Nothing if a text is not valid
// UTF-16.
std::optional<kf::Text> encodeSortedStringObject(const std::map<kf::Text, kf::Text>& object);

}  // namespace kestrow::markup::json
