#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"

namespace kf {

// A date inside a settings value: seconds since 2001-01-01T00:00:00Z, fraction kept. Its own
// small type so that settings do not depend on the date module.
struct DefaultsDate {
  double secondsSinceReferenceDate = 0;

  bool operator==(const DefaultsDate&) const = default;
};

class PlistValue;
using PlistArray = std::vector<PlistValue>;
// Keys in code point order, which also makes saved files deterministic.
using PlistDictionary = std::map<std::string, PlistValue, std::less<>>;

// A property-list value: Boolean, integer, double, UTF-8 string, bytes, date, array or
// dictionary. Booleans and integers are distinct kinds, as the typed reads need them to be.
class PlistValue {
 public:
  using Storage = std::variant<bool, int64_t, double, std::string, Data, DefaultsDate, PlistArray,
                               PlistDictionary>;

  PlistValue(bool value) : storage_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) PlistValue(T value)
      : storage_(static_cast<int64_t>(value)) {}
  PlistValue(double value) : storage_(value) {}
  PlistValue(std::string value) : storage_(std::move(value)) {}
  PlistValue(const char* value) : storage_(std::string(value)) {}
  PlistValue(Data value) : storage_(std::move(value)) {}
  PlistValue(DefaultsDate value) : storage_(value) {}
  PlistValue(PlistArray value) : storage_(std::move(value)) {}
  PlistValue(PlistDictionary value) : storage_(std::move(value)) {}

  [[nodiscard]] const Storage& storage() const { return storage_; }
  // The value as T, or nullptr when it holds another kind.
  template <class T>
  [[nodiscard]] const T* getIf() const {
    return std::get_if<T>(&storage_);
  }

  bool operator==(const PlistValue& other) const { return storage_ == other.storage_; }

 private:
  Storage storage_;
};

// The tagged JSON form settings files use: one object per value whose single key names the
// kind: {"bool":true}, {"int":3}, {"double":1.5}, {"string":"…"}, {"data":"<Base64>"},
// {"date":<seconds since 2001>}, {"array":[…]}, {"dict":{…}}. Non-finite doubles and dates
// are written as the strings "nan", "inf" and "-inf", so that any value can be saved.
[[nodiscard]] Json toTaggedJson(const PlistValue& value);
[[nodiscard]] JsonResult<PlistValue> fromTaggedJson(const Json& json, const std::string& path = {});

}  // namespace kf
