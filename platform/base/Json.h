#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

class Json;
struct JsonMember;

using JsonArray = std::vector<Json>;

// A JSON object that keeps its members in insertion order, so what is written out is what
// was put in (sorted output is a writer option). Keys are UTF-8. Lookups are linear, which
// suits the small objects files and messages carry; equality ignores member order.
class JsonObject {
 public:
  JsonObject() = default;
  JsonObject(std::initializer_list<JsonMember> members);
  // Declared here and defaulted below JsonMember, like size() and the rest: clang
  // instantiates the vector's members where they are used, and JsonMember is incomplete here.
  JsonObject(const JsonObject&);
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(const JsonObject&);
  JsonObject& operator=(JsonObject&&) noexcept;
  ~JsonObject();

  // Sets `key`, replacing an existing member in place or appending a new one.
  void set(std::string key, Json value);
  // Appends without looking for an existing member, for building from keys known to be
  // distinct (a parser, a converter); with a duplicate, `find` sees the first one. Returns the
  // appended value, valid until the object is next changed.
  Json& append(std::string key, Json value);
  // Removes `key`; false when it was not there.
  bool erase(std::string_view key);

  // The member's value, or nullptr when the key is absent. The pointer is valid until the
  // object is next changed.
  [[nodiscard]] const Json* find(std::string_view key) const;
  [[nodiscard]] Json* find(std::string_view key);
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

  [[nodiscard]] size_t size() const;
  [[nodiscard]] bool isEmpty() const;
  [[nodiscard]] const std::vector<JsonMember>& members() const { return members_; }
  void reserve(size_t count);

  bool operator==(const JsonObject& other) const;

 private:
  std::vector<JsonMember> members_;
};

// A JSON value: null, a Boolean, an integer (int64), a double, a UTF-8 string, an array or an
// object. Integers and doubles are distinct kinds so that `1` and `1.0` stay what they were
// (the writer prints an integral double without ".0" anyway).
class Json {
 public:
  enum class Kind { null, boolean, integer, number, string, array, object };

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool value) : storage_(value) {}
  // Unsigned values above INT64_MAX have no integer form here; they are a caller's fault.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
      Json(T value)
      : storage_(static_cast<int64_t>(value)) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      assert(value <= static_cast<T>(INT64_MAX));
    }
  }
  Json(double value) : storage_(value) {}
  Json(std::string value) : storage_(std::move(value)) {}
  Json(std::string_view value) : storage_(std::string(value)) {}
  Json(const char* value) : storage_(std::string(value)) {}
  Json(const char16_t* value) : storage_(toUtf8(value)) {}
  // Text is stored as UTF-8; a lone surrogate becomes U+FFFD.
  Json(TextView value) : storage_(toUtf8(value)) {}
  Json(JsonArray value) : storage_(std::move(value)) {}
  Json(JsonObject value) : storage_(std::move(value)) {}

  Json(const Json&);
  Json(Json&&) noexcept;
  Json& operator=(const Json&);
  Json& operator=(Json&&) noexcept;
  ~Json();

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(storage_.index()); }
  [[nodiscard]] bool isNull() const { return kind() == Kind::null; }
  [[nodiscard]] bool isBool() const { return kind() == Kind::boolean; }
  [[nodiscard]] bool isInteger() const { return kind() == Kind::integer; }
  [[nodiscard]] bool isDouble() const { return kind() == Kind::number; }
  // An integer or a double.
  [[nodiscard]] bool isNumber() const { return isInteger() || isDouble(); }
  [[nodiscard]] bool isString() const { return kind() == Kind::string; }
  [[nodiscard]] bool isArray() const { return kind() == Kind::array; }
  [[nodiscard]] bool isObject() const { return kind() == Kind::object; }

  // Typed access without conversion: nullptr when the value is of another kind.
  [[nodiscard]] const bool* ifBool() const { return std::get_if<bool>(&storage_); }
  [[nodiscard]] const int64_t* ifInteger() const { return std::get_if<int64_t>(&storage_); }
  [[nodiscard]] const double* ifDouble() const { return std::get_if<double>(&storage_); }
  [[nodiscard]] const std::string* ifString() const { return std::get_if<std::string>(&storage_); }
  [[nodiscard]] const JsonArray* ifArray() const { return std::get_if<JsonArray>(&storage_); }
  [[nodiscard]] JsonArray* ifArray() { return std::get_if<JsonArray>(&storage_); }
  [[nodiscard]] const JsonObject* ifObject() const { return std::get_if<JsonObject>(&storage_); }
  [[nodiscard]] JsonObject* ifObject() { return std::get_if<JsonObject>(&storage_); }

  // A short English name of the kind, for error messages ("an integer", "a string", …).
  [[nodiscard]] std::string_view kindDescription() const;

  bool operator==(const Json& other) const;

 private:
  std::variant<std::nullptr_t, bool, int64_t, double, std::string, JsonArray, JsonObject> storage_;
};

struct JsonMember {
  std::string key;
  Json value;

  bool operator==(const JsonMember&) const = default;
};

inline JsonObject::JsonObject(const JsonObject&) = default;
inline JsonObject::JsonObject(JsonObject&&) noexcept = default;
inline JsonObject& JsonObject::operator=(const JsonObject&) = default;
inline JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
inline JsonObject::~JsonObject() = default;
inline size_t JsonObject::size() const { return members_.size(); }
inline bool JsonObject::isEmpty() const { return members_.empty(); }
inline void JsonObject::reserve(size_t count) { members_.reserve(count); }

}  // namespace kf
