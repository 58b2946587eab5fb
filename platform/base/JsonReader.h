#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Expected.h"
#include "platform/base/Json.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kf {

// Why a JSON text or one of its fields could not be read. `path` locates the field from the
// root ("entries[2].id"; empty for the root itself), `message` says what was expected.
struct JsonError {
  enum class Code {
    syntax,        // not JSON at all
    missing,       // a required field is absent or null
    wrongType,     // present, but of another kind ("true" as a string where a Boolean belongs)
    outOfRange,    // a number too large or with a fraction where an integer belongs
    invalidValue,  // the right kind but not a valid value (not Base64, not a UUID)
  };

  Code code = Code::syntax;
  std::string path;
  std::string message;

  // "entries[2].id: expected an integer, found 1.5"
  [[nodiscard]] std::string describe() const;
  bool operator==(const JsonError&) const = default;
};

template <class T>
using JsonResult = Expected<T, JsonError>;

// Parses one JSON text (RFC 8259, any white space, UTF-8 only; a leading byte-order mark is
// skipped). Numbers without fraction or exponent that fit int64 become integers, others doubles;
// numbers that overflow a double and nesting deeper than 512 levels are refused. Later
// duplicate keys replace earlier ones.
[[nodiscard]] JsonResult<Json> parseJson(std::string_view text);

// Strict decoding of one JSON value into T, the way the platform's `Decodable` reads: no
// silent conversions. Specialise it for a type of your own to make `req<T>` and arrays of T
// work; `path` is the value's location for error messages.
template <class T>
struct JsonDecode;

// Strict typed reads of the fields of one JSON object. Borrows the value it was made from,
// which must outlive the reader. Unknown keys are ignored.
class JsonReader {
 public:
  // Fails with wrongType when `value` is not an object.
  [[nodiscard]] static JsonResult<JsonReader> object(const Json& value, std::string path = {});

  // The field as T; a missing or null field is an error.
  template <class T>
  [[nodiscard]] JsonResult<T> req(std::string_view key) const {
    const Json* field = object_->find(key);
    if (field == nullptr || field->isNull()) return unexpected(missingField(key));
    return JsonDecode<T>::decode(*field, childPath(key));
  }

  // The field as T, or nullopt when it is missing or null; a field of the wrong type is still
  // an error.
  template <class T>
  [[nodiscard]] JsonResult<std::optional<T>> opt(std::string_view key) const {
    const Json* field = object_->find(key);
    if (field == nullptr || field->isNull()) return std::optional<T>();
    return JsonDecode<T>::decode(*field, childPath(key)).map([](T value) {
      return std::optional<T>(std::move(value));
    });
  }

  // The field as T, or `fallback` when it is missing or null.
  template <class T>
  [[nodiscard]] JsonResult<T> optOr(std::string_view key, T fallback) const {
    return opt<T>(key).map(
        [&](std::optional<T> value) { return value ? std::move(*value) : std::move(fallback); });
  }

  [[nodiscard]] const JsonObject& members() const { return *object_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string childPath(std::string_view key) const;

 private:
  JsonReader(const JsonObject& object, std::string path)
      : object_(&object), path_(std::move(path)) {}
  [[nodiscard]] JsonError missingField(std::string_view key) const;

  const JsonObject* object_;
  std::string path_;
};

// Building blocks for decoders of one's own types.
[[nodiscard]] JsonError jsonTypeError(const Json& found, std::string_view expected,
                                      std::string path);
[[nodiscard]] JsonResult<int64_t> decodeJsonInteger(const Json& value, const std::string& path,
                                                    int64_t min, int64_t max);

template <>
struct JsonDecode<bool> {
  // Only true or false: no numbers, no strings.
  static JsonResult<bool> decode(const Json& value, const std::string& path);
};

// Any integer type: only integral numbers within the type's range ("1.5" and "1e30" fail).
template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonDecode<T> {
  static JsonResult<T> decode(const Json& value, const std::string& path) {
    constexpr int64_t min = std::is_signed_v<T> ? int64_t{std::numeric_limits<T>::min()} : 0;
    constexpr int64_t max = sizeof(T) >= sizeof(int64_t)
                                ? std::numeric_limits<int64_t>::max()
                                : static_cast<int64_t>(std::numeric_limits<T>::max());
    return decodeJsonInteger(value, path, min, max).map([](int64_t n) {
      return static_cast<T>(n);
    });
  }
};

template <>
struct JsonDecode<double> {
  // Any number.
  static JsonResult<double> decode(const Json& value, const std::string& path);
};

template <>
struct JsonDecode<std::string> {
  static JsonResult<std::string> decode(const Json& value, const std::string& path);
};

template <>
struct JsonDecode<Text> {
  static JsonResult<Text> decode(const Json& value, const std::string& path);
};

template <>
struct JsonDecode<Data> {
  // A string of padded standard Base64.
  static JsonResult<Data> decode(const Json& value, const std::string& path);
};

template <>
struct JsonDecode<Uuid> {
  // A string in the 36-character form, either case.
  static JsonResult<Uuid> decode(const Json& value, const std::string& path);
};

template <>
struct JsonDecode<Json> {
  // Any value as it stands.
  static JsonResult<Json> decode(const Json& value, const std::string& path);
};

template <>
struct JsonDecode<JsonReader> {
  // A nested object, read with the same strict rules; borrows the value.
  static JsonResult<JsonReader> decode(const Json& value, const std::string& path);
};

template <class T>
struct JsonDecode<std::vector<T>> {
  // An array whose every element decodes as T; the first bad element fails the whole array.
  static JsonResult<std::vector<T>> decode(const Json& value, const std::string& path) {
    const JsonArray* array = value.ifArray();
    if (array == nullptr) return unexpected(jsonTypeError(value, "an array", path));
    std::vector<T> out;
    out.reserve(array->size());
    for (size_t i = 0; i < array->size(); ++i) {
      auto element = JsonDecode<T>::decode((*array)[i], path + "[" + std::to_string(i) + "]");
      if (!element) return unexpected(std::move(element.error()));
      out.push_back(std::move(*element));
    }
    return out;
  }
};

}  // namespace kf
