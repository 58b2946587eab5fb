#include "core/search/SentinelToken.h"

namespace kestrow::search {

kf::Json toJson(const SentinelToken& token) {
  return kf::JsonObject{{"charOffset", token.charOffset}};
}

}  // namespace kestrow::search

kf::JsonResult<kestrow::search::SentinelToken>
kf::JsonDecode<kestrow::search::SentinelToken>::decode(const Json& value, const std::string& path) {
  return JsonReader::object(value, path).and_then([](const JsonReader& reader) {
    return reader.req<int64_t>("charOffset").map([](int64_t offset) {
      return kestrow::search::SentinelToken{.charOffset = offset};
    });
  });
}
