/*
 * Converts between a list of UTF-16 texts and a JSON array of UTF-8 strings, keeping the order.
 * Neither direction reports an error: a failure gives an empty list or "[]".
 */
#include "app/settings/markup/StringArrayJson.h"

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::settings {

std::vector<kf::Text> decodeStringArray(std::string_view text) {
  const kf::JsonResult<kf::Json> parsed = kf::parseJson(text);
  if (!parsed) return {};
  const kf::JsonArray* array = parsed->ifArray();
  if (array == nullptr) return {};
  std::vector<kf::Text> list;
  list.reserve(array->size());
  for (const kf::Json& element : *array) {
    const std::string* string = element.ifString();
    // One wrong element discards the whole list: `["a", 1]` reads as empty, not as "a".
    if (string == nullptr) return {};
    list.push_back(kf::toUtf16(*string));
  }
  return list;
}

std::string encodeStringArray(const std::vector<kf::Text>& list) {
  kf::JsonArray array;
  array.reserve(list.size());
  for (const kf::Text& element : list) array.emplace_back(kf::toUtf8(element));
  auto written = kf::writeJson(kf::Json(std::move(array)));
  return written ? std::move(*written) : std::string("[]");
}

}  // namespace kestrow::settings
