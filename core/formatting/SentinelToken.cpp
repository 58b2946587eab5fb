/*
 * Writes a caret offset as a one-key JSON object and reads it back; both directions must spell the
 * key alike.
 */
#include "core/formatting/SentinelToken.h"

namespace kestrow::formatting {

kf::Json toJson(const SentinelToken& token) {
  return kf::JsonObject{{"charOffset", token.charOffset}};
}

}  // namespace kestrow::formatting

kf::JsonResult<kestrow::formatting::SentinelToken>
kf::JsonDecode<kestrow::formatting::SentinelToken>::decode(const Json& value,
                                                           const std::string& path) {
  return JsonReader::object(value, path).and_then([](const JsonReader& reader) {
    // Runs only once the value has opened as an object; a failed read skips the inner lambda, so
    // no token is built.
    return reader.req<int64_t>("charOffset").map([](int64_t offset) {
      return kestrow::formatting::SentinelToken{.charOffset = offset};
    });
  });
}
