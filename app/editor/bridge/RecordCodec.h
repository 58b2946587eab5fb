#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/editor/bridge/RecordFields.h"
#include "platform/base/Expected.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"

// Encoders and decoders generated from the field tables of RecordFields.h. Encoding writes every
// required field and an optional one only when present (never null); decoding is strict: exact
// keys, no conversions, a missing or null required key or a value of another kind fails the
// whole record, the fields are read in declared order and the first failure is the one reported.
namespace kestrow::editor {

template <class T>
concept WireRecord = requires {
  T::fields();
};

template <class T>
struct OptionalTraits : std::false_type {};
template <class T>
struct OptionalTraits<std::optional<T>> : std::true_type {
  using Value = T;
};

template <class T>
struct VectorTraits : std::false_type {};
template <class T>
struct VectorTraits<std::vector<T>> : std::true_type {};

template <class T>
struct MapTraits : std::false_type {};
template <class V>
struct MapTraits<std::map<std::string, V>> : std::true_type {};

template <WireRecord R>
[[nodiscard]] kf::Json encodeRecord(const R& record);

template <class T>
[[nodiscard]] kf::Json encodeWire(const T& value) {
  if constexpr (WireRecord<T>) {
    return encodeRecord(value);
  } else if constexpr (NamedEnum<T>) {
    return kf::Json(rawValue(value));
  } else if constexpr (VectorTraits<T>::value) {
    kf::JsonArray array;
    array.reserve(value.size());
    for (const auto& element : value) array.push_back(encodeWire(element));
    return kf::Json(std::move(array));
  } else if constexpr (MapTraits<T>::value) {
    kf::JsonObject object;
    object.reserve(value.size());
    for (const auto& [key, element] : value) object.append(key, encodeWire(element));
    return kf::Json(std::move(object));
  } else if constexpr (std::is_same_v<T, kf::Text>) {
    return kf::Json(kf::TextView(value));
  } else {
    return kf::Json(value);
  }
}

template <class T>
void appendWireField(kf::JsonObject& object, std::string_view key, const T& value) {
  if constexpr (OptionalTraits<T>::value) {
    if (value) object.append(std::string(key), encodeWire(*value));
  } else {
    object.append(std::string(key), encodeWire(value));
  }
}

template <WireRecord R>
kf::Json encodeRecord(const R& record) {
  kf::JsonObject object;
  std::apply(
      [&](const auto&... fields) {
        (appendWireField(object, fields.key, record.*(fields.member)), ...);
      },
      R::fields());
  return kf::Json(std::move(object));
}

template <class R, class M>
bool readWireField(const kf::JsonReader& reader, const Field<R, M>& field, R& record,
                   std::optional<kf::JsonError>& failure) {
  if constexpr (OptionalTraits<M>::value) {
    auto value = reader.template opt<typename OptionalTraits<M>::Value>(field.key);
    if (!value) {
      failure = std::move(value.error());
      return false;
    }
    record.*(field.member) = std::move(*value);
  } else {
    auto value = reader.template req<M>(field.key);
    if (!value) {
      failure = std::move(value.error());
      return false;
    }
    record.*(field.member) = std::move(*value);
  }
  return true;
}

template <WireRecord R>
[[nodiscard]] kf::JsonResult<R> decodeRecord(const kf::Json& value, std::string path = {}) {
  auto reader = kf::JsonReader::object(value, std::move(path));
  if (!reader) return kf::unexpected(std::move(reader.error()));
  R record{};
  std::optional<kf::JsonError> failure;
  // && stops at the first field that fails, so later fields are never read.
  std::apply(
      [&](const auto&... fields) { (readWireField(*reader, fields, record, failure) && ...); },
      R::fields());
  if (failure) return kf::unexpected(std::move(*failure));
  return record;
}

}  // namespace kestrow::editor

namespace kf {

template <class E>
requires kestrow::editor::NamedEnum<E>
struct JsonDecode<E> {
  // Only one of the raw strings, exactly; anything else is an invalid value, never a default.
  static JsonResult<E> decode(const Json& value, const std::string& path) {
    const std::string* raw = value.ifString();
    if (raw == nullptr) return unexpected(jsonTypeError(value, "a string", path));
    if (auto parsed = kestrow::editor::enumFromRaw<E>(*raw)) return *parsed;
    return unexpected(
        JsonError{JsonError::Code::invalidValue, path, "invalid value \"" + *raw + "\""});
  }
};

template <class R>
requires kestrow::editor::WireRecord<R>
struct JsonDecode<R> {
  static JsonResult<R> decode(const Json& value, const std::string& path) {
    return kestrow::editor::decodeRecord<R>(value, path);
  }
};

}  // namespace kf
