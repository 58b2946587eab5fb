/*
 * Converts settings values to tagged JSON and back. Writing visits the stored alternative and
 * wraps it in a one-key object; reading takes that key as the tag and picks the decoder from it.
 * Arrays and dictionaries recurse in both directions. The first error met while reading is passed
 * up unchanged and ends the whole read, so no partial value is returned.
 */
#include "platform/base/PlistValue.h"

#include <cmath>
#include <limits>

#include "platform/base/Base64.h"

namespace kf {
namespace {

// JSON numbers cannot express NaN or infinity, so these become strings that readTaggedDouble turns
// back. A NaN's sign and payload are not kept.
Json taggedDouble(double value) {
  if (std::isnan(value)) return Json("nan");
  if (std::isinf(value)) return Json(value > 0 ? "inf" : "-inf");
  return Json(value);
}

// Accepts exactly the strings taggedDouble writes. Other text is an error and is not parsed as a
// number, so a quoted "1.5" fails.
JsonResult<double> readTaggedDouble(const Json& json, const std::string& path) {
  if (const std::string* text = json.ifString()) {
    if (*text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (*text == "inf") return std::numeric_limits<double>::infinity();
    if (*text == "-inf") return -std::numeric_limits<double>::infinity();
    return unexpected(JsonError{JsonError::Code::invalidValue, path, "not a number: " + *text});
  }
  return JsonDecode<double>::decode(json, path);
}

Json single(std::string_view tag, Json value) {
  JsonObject object;
  object.append(std::string(tag), std::move(value));
  return Json(std::move(object));
}

JsonResult<PlistValue> readArray(const Json& json, const std::string& path) {
  const JsonArray* array = json.ifArray();
  if (array == nullptr) return unexpected(jsonTypeError(json, "an array", path));
  PlistArray out;
  out.reserve(array->size());
  for (size_t i = 0; i < array->size(); ++i) {
    // The index goes into the path for error messages: reading {"array":[{"int":1},{"int":2}]}
    // from an empty path gives the second element "array[1]", and its number is decoded under
    // "array[1].int".
    auto element = fromTaggedJson((*array)[i], path + "[" + std::to_string(i) + "]");
    if (!element) return unexpected(std::move(element.error()));
    out.push_back(std::move(*element));
  }
  return PlistValue(std::move(out));
}

JsonResult<PlistValue> readDictionary(const Json& json, const std::string& path) {
  auto reader = JsonReader::object(json, path);
  if (!reader) return unexpected(std::move(reader.error()));
  PlistDictionary out;
  for (const JsonMember& member : reader->members().members()) {
    auto element = fromTaggedJson(member.value, reader->childPath(member.key));
    if (!element) return unexpected(std::move(element.error()));
    // If a key came twice, the later value would replace the earlier one.
    out.insert_or_assign(member.key, std::move(*element));
  }
  return PlistValue(std::move(out));
}

}  // namespace

Json toTaggedJson(const PlistValue& value) {
  // std::visit passes the alternative with its exact type, so a bool picks the bool overload and
  // an int64_t its own, with no conversion between them. A new alternative in Storage needs an
  // overload here and a tag in fromTaggedJson.
  struct Visitor {
    Json operator()(bool flag) const { return single("bool", Json(flag)); }
    Json operator()(int64_t integer) const { return single("int", Json(integer)); }
    Json operator()(double number) const { return single("double", taggedDouble(number)); }
    Json operator()(const std::string& text) const { return single("string", Json(text)); }
    Json operator()(const Data& data) const {
      return single("data", Json(base64Encode(data.bytes)));
    }
    Json operator()(const DefaultsDate& date) const {
      return single("date", taggedDouble(date.secondsSinceReferenceDate));
    }
    Json operator()(const PlistArray& array) const {
      JsonArray out;
      out.reserve(array.size());
      for (const PlistValue& element : array) out.push_back(toTaggedJson(element));
      return single("array", Json(std::move(out)));
    }
    Json operator()(const PlistDictionary& dictionary) const {
      JsonObject out;
      out.reserve(dictionary.size());
      // The map iterates in key order, so equal dictionaries append their members in the same
      // order.
      for (const auto& [key, element] : dictionary) out.append(key, toTaggedJson(element));
      return single("dict", Json(std::move(out)));
    }
  };
  return std::visit(Visitor{}, value.storage());
}

JsonResult<PlistValue> fromTaggedJson(const Json& json, const std::string& path) {
  const JsonObject* object = json.ifObject();
  // An empty object and one with two keys are refused as well, since neither names a single kind.
  // Taking front() below relies on this check.
  if (object == nullptr || object->size() != 1) {
    return unexpected(JsonError{
        JsonError::Code::wrongType, path,
        "expected an object with one type tag, found " + std::string(json.kindDescription())});
  }
  const JsonMember& member = object->members().front();
  const std::string& tag = member.key;
  std::string valuePath = path.empty() ? tag : path + "." + tag;
  // The kind of the resulting PlistValue follows from the C++ type of the decoded result, so each
  // decoder must return the type its tag stands for.
  auto wrap = [](auto result) -> JsonResult<PlistValue> {
    if (!result) return unexpected(std::move(result.error()));
    return PlistValue(std::move(*result));
  };
  if (tag == "bool") return wrap(JsonDecode<bool>::decode(member.value, valuePath));
  if (tag == "int") return wrap(JsonDecode<int64_t>::decode(member.value, valuePath));
  if (tag == "double") return wrap(readTaggedDouble(member.value, valuePath));
  if (tag == "string") return wrap(JsonDecode<std::string>::decode(member.value, valuePath));
  if (tag == "data") return wrap(JsonDecode<Data>::decode(member.value, valuePath));
  if (tag == "date") {
    // Without this mapping the seconds would reach wrap as a plain double and the date would come
    // back as a "double" value.
    return wrap(readTaggedDouble(member.value, valuePath).map([](double seconds) {
      return DefaultsDate{seconds};
    }));
  }
  if (tag == "array") return readArray(member.value, valuePath);
  if (tag == "dict") return readDictionary(member.value, valuePath);
  return unexpected(
      JsonError{JsonError::Code::invalidValue, path, "unknown type tag \"" + tag + "\""});
}

}  // namespace kf
