/*
 * Writes a token as a JSON object holding `charOffset` and reads it back by the same field name.
 */
#include "core/markup/SentinelToken.h"

namespace kestrow::markup {

kf::Json toJson(const SentinelToken& token) {
  return kf::JsonObject{{"charOffset", token.charOffset}};
}

}  // namespace kestrow::markup

kf::JsonResult<kestrow::markup::SentinelToken>
kf::JsonDecode<kestrow::markup::SentinelToken>::decode(const Json& value, const std::string& path) {
  // A failed step skips those after it, and its error becomes the result.
  return JsonReader::object(value, path).and_then([](const JsonReader& reader) {
    return reader.req<int64_t>("charOffset").map([](int64_t offset) {
      return kestrow::markup::SentinelToken{.charOffset = offset};
    });
  });
}
