/*
 * Turns JSON text into a Json tree and reads typed values out of such a tree. parseJson feeds the
 * text through nlohmann's event parser into a Builder, which grows the tree from its root and
 * keeps the first failure for the caller. Decoding is a separate step on the finished tree: a
 * JsonReader looks up a field, extends the path and hands the value to the JsonDecode for the
 * wanted type. Both steps report what they could not read as a JsonError.
 */
#include "platform/base/JsonReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "platform/base/Base64.h"

namespace kf {
namespace {

// Also bounds the recursion of code that later walks or destroys a parsed tree. The message in
// open spells the number out, so the two change together.
constexpr size_t maximumDepth = 512;

// Builds a Json directly from nlohmann's SAX events, so no intermediate document is made and
// nlohmann types stay inside this file.
class Builder {
 public:
  using number_integer_t = int64_t;
  using number_unsigned_t = uint64_t;
  using number_float_t = double;
  using string_t = std::string;
  using binary_t = nlohmann::json::binary_t;

  bool null() { return add(Json()); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(int64_t value) { return add(Json(value)); }
  // Only values above INT64_MAX arrive here; they keep their magnitude as a double, so an
  // integer read of them fails as out of range instead of wrapping.
  bool number_unsigned(uint64_t value) {
    // nlohmann reports non-negative integers as unsigned, so a plain 42 takes this branch.
    // 9223372036854775807 still becomes an integer; one more becomes the double 2^63.
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return add(Json(static_cast<int64_t>(value)));
    }
    return add(Json(static_cast<double>(value)));
  }
  bool number_float(double value, const std::string& source) {
    if (!std::isfinite(value)) return fail("number out of range: " + source);
    return add(Json(value));
  }
  bool string(std::string& value) { return add(Json(std::move(value))); }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }
  bool key(std::string& value) {
    // One slot is enough for nested objects: place moves the key out as the value is added, before
    // an inner object can bring its own keys.
    pendingKey_ = std::move(value);
    return true;
  }
  bool start_object(size_t) { return open(Json(JsonObject())); }
  bool start_array(size_t) { return open(Json(JsonArray())); }
  bool end_object() {
    // The object is complete here and none of its children is open, so replacing its members
    // leaves no pointer in stack_ dangling.
    removeDuplicateKeys(*stack_.back()->ifObject());
    stack_.pop_back();
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& error) {
    std::string what = error.what();
    // Cuts nlohmann's own tag: "[json.exception.parse_error.101] parse error at…" becomes "parse
    // error at…".
    if (size_t close = what.find("] ");
        what.starts_with("[json.exception") && close != std::string::npos) {
      what.erase(0, close + 2);
    }
    return fail(what + " (byte " + std::to_string(position) + ")");
  }

  Json& root() { return root_; }
  const std::string& failure() const { return failure_; }

 private:
  bool fail(std::string message) {
    // The first failure wins, and the false result makes the parser stop.
    if (failure_.empty()) failure_ = std::move(message);
    return false;
  }

  // Places `value` in the innermost open container (or as the root) and returns where it is.
  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *stack_.back();
    if (JsonArray* array = container.ifArray()) {
      array->push_back(std::move(value));
      return &array->back();
    }
    // Appended without a lookup: duplicates are resolved once the object is complete.
    return &container.ifObject()->append(std::move(pendingKey_), std::move(value));
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    // Checked before placing, so 512 open containers are accepted and the 513th is refused.
    if (stack_.size() >= maximumDepth) return fail("nesting deeper than 512 levels");
    stack_.push_back(place(std::move(container)));
    return true;
  }

  // The last of several equal keys wins, at the position of the first, as `set` does.
  static void removeDuplicateKeys(JsonObject& object) {
    if (object.size() < 2) return;
    // Sorting views of the keys finds duplicates without the quadratic cost of set, which is paid
    // only when there are some.
    std::vector<std::string_view> keys;
    keys.reserve(object.size());
    for (const JsonMember& member : object.members()) keys.push_back(member.key);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) == keys.end()) return;
    JsonObject unique;
    // {a:1, b:2, a:3} becomes {a:3, b:2}. Members are copied because members() is read-only.
    for (const JsonMember& member : object.members()) unique.set(member.key, member.value);
    object = std::move(unique);
  }

  Json root_;
  // Open containers, outermost first, as pointers into root_. They stay valid because only the
  // innermost one grows: an array that might reallocate has no open child at that moment.
  std::vector<Json*> stack_;
  std::string pendingKey_;
  std::string failure_;
};

std::string describeFound(const Json& found) {
  if (const double* number = found.ifDouble()) {
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room and its error is not looked at.
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), *number);
    return std::string(buffer, end);
  }
  if (const int64_t* number = found.ifInteger()) return std::to_string(*number);
  return std::string(found.kindDescription());
}

}  // namespace

std::string JsonError::describe() const { return path.empty() ? message : path + ": " + message; }

JsonResult<Json> parseJson(std::string_view text) {
  Builder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& error) {
    return unexpected(JsonError{JsonError::Code::syntax, {}, error.what()});
  }
  if (!ok) {
    std::string message = builder.failure().empty() ? "not JSON" : builder.failure();
    return unexpected(JsonError{JsonError::Code::syntax, {}, std::move(message)});
  }
  // root() returns a reference, so without the move the whole tree would be copied.
  return std::move(builder.root());
}

JsonError jsonTypeError(const Json& found, std::string_view expected, std::string path) {
  return JsonError{JsonError::Code::wrongType, std::move(path),
                   "expected " + std::string(expected) + ", found " + describeFound(found)};
}

JsonResult<int64_t> decodeJsonInteger(const Json& value, const std::string& path, int64_t min,
                                      int64_t max) {
  auto outOfRange = [&] {
    return unexpected(JsonError{JsonError::Code::outOfRange, path,
                                "expected an integer from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", found " + describeFound(value)});
  };
  if (const int64_t* integer = value.ifInteger()) {
    if (*integer < min || *integer > max) return outOfRange();
    return *integer;
  }
  const double* number = value.ifDouble();
  if (number == nullptr) return unexpected(jsonTypeError(value, "an integer", path));
  // Integral doubles pass, so 1e3 reads as 1000. A NaN stops here, being unequal to itself; an
  // infinity gets through and fails the range test below.
  if (std::trunc(*number) != *number) {
    return unexpected(JsonError{JsonError::Code::outOfRange, path,
                                "expected an integer, found " + describeFound(value)});
  }
  // 2^63 is exactly representable; every integral double below it converts exactly.
  constexpr double twoTo63 = 9223372036854775808.0;
  // Must come before the cast, which is undefined for a double outside int64. The lower bound
  // itself is allowed: -2^63 is the smallest int64.
  if (*number < -twoTo63 || *number >= twoTo63) return outOfRange();
  auto integer = static_cast<int64_t>(*number);
  if (integer < min || integer > max) return outOfRange();
  return integer;
}

JsonResult<JsonReader> JsonReader::object(const Json& value, std::string path) {
  const JsonObject* object = value.ifObject();
  if (object == nullptr) return unexpected(jsonTypeError(value, "an object", std::move(path)));
  return JsonReader(*object, std::move(path));
}

std::string JsonReader::childPath(std::string_view key) const {
  if (path_.empty()) return std::string(key);
  // With path_ "entries[2]" and key "id" this gives "entries[2].id".
  std::string out = path_;
  out += '.';
  out += key;
  return out;
}

JsonError JsonReader::missingField(std::string_view key) const {
  return JsonError{JsonError::Code::missing, childPath(key), "required field is missing"};
}

JsonResult<bool> JsonDecode<bool>::decode(const Json& value, const std::string& path) {
  if (const bool* flag = value.ifBool()) return *flag;
  return unexpected(jsonTypeError(value, "true or false", path));
}

JsonResult<double> JsonDecode<double>::decode(const Json& value, const std::string& path) {
  if (const double* number = value.ifDouble()) return *number;
  // Needed because the parser stores 1 as an integer. Beyond 2^53 the result may be rounded:
  // 9007199254740993 reads as 9007199254740992.
  if (const int64_t* integer = value.ifInteger()) return static_cast<double>(*integer);
  return unexpected(jsonTypeError(value, "a number", path));
}

JsonResult<std::string> JsonDecode<std::string>::decode(const Json& value,
                                                        const std::string& path) {
  if (const std::string* text = value.ifString()) return *text;
  return unexpected(jsonTypeError(value, "a string", path));
}

JsonResult<Text> JsonDecode<Text>::decode(const Json& value, const std::string& path) {
  if (const std::string* text = value.ifString()) return toUtf16(*text);
  return unexpected(jsonTypeError(value, "a string", path));
}

JsonResult<Data> JsonDecode<Data>::decode(const Json& value, const std::string& path) {
  const std::string* text = value.ifString();
  if (text == nullptr) return unexpected(jsonTypeError(value, "a Base64 string", path));
  std::optional<std::string> bytes = base64Decode(*text);
  if (!bytes) return unexpected(JsonError{JsonError::Code::invalidValue, path, "not Base64"});
  return Data{std::move(*bytes)};
}

JsonResult<Uuid> JsonDecode<Uuid>::decode(const Json& value, const std::string& path) {
  const std::string* text = value.ifString();
  if (text == nullptr) return unexpected(jsonTypeError(value, "a UUID string", path));
  std::optional<Uuid> uuid = Uuid::parse(std::string_view(*text));
  if (!uuid) return unexpected(JsonError{JsonError::Code::invalidValue, path, "not a UUID"});
  return *uuid;
}

// Copies the whole subtree, so the result can outlive the source, unlike a JsonReader. req and opt
// deal with null before calling this.
JsonResult<Json> JsonDecode<Json>::decode(const Json& value, const std::string&) { return value; }

JsonResult<JsonReader> JsonDecode<JsonReader>::decode(const Json& value, const std::string& path) {
  return JsonReader::object(value, path);
}

}  // namespace kf
