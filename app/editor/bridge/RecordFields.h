#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// Describes the wire form of the bridge's records without pulling in JSON: each record lists its
// fields (key and member) in declared order, and each string-valued enumeration lists its raw
// strings in case order. RecordCodec.h turns these tables into encoders and decoders, so a key is
// spelled in exactly one place.
namespace kestrow::editor {

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return {key, member};
}

// Specialise with `static constexpr std::array<std::string_view, N> names` holding the raw string
// of each case, in the order of the enumeration's values 0..N-1.
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = requires {
  EnumNames<E>::names;
};

template <NamedEnum E>
[[nodiscard]] constexpr std::string_view rawValue(E value) {
  return EnumNames<E>::names[static_cast<size_t>(value)];
}

// The case whose raw string is exactly `raw`; nullopt for any other string.
template <NamedEnum E>
[[nodiscard]] constexpr std::optional<E> enumFromRaw(std::string_view raw) {
  const auto& names = EnumNames<E>::names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == raw) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace kestrow::editor
