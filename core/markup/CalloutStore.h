#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/markup/CalloutDefinition.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

inline constexpr std::string_view calloutDefinitionsKey = "calloutDefinitions";

// Every callout, built-in and custom, in display order. Ids are meant to be unique: `add`
// keeps them so, decoding does not check. Stored as its raw value under
// `calloutDefinitionsKey`; a reader falls back to `defaultStore` when that does not decode.
class CalloutStore {
 public:
  CalloutStore() = default;
  explicit CalloutStore(std::vector<CalloutDefinition> definitions)
      : definitions_(std::move(definitions)) {}

  // The two built-ins, highlight first.
  static const CalloutStore& defaultStore();
  static const std::vector<CalloutDefinition>& builtInDefinitions();

  // A JSON array of the definitions in its stored order, or nothing when the text is not
  // such an array or any element lacks a field or has one of the wrong kind. The retired
  // built-in "question" callout is dropped (a custom one of that id stays); missing
  // built-ins are not added.
  static std::optional<CalloutStore> fromRawValue(kf::TextView rawValue);

  // The compact JSON array with each object's keys sorted; "[]" if it cannot be written.
  [[nodiscard]] kf::Text rawValue() const;

  [[nodiscard]] const std::vector<CalloutDefinition>& definitions() const { return definitions_; }
  [[nodiscard]] std::optional<CalloutDefinition> definitionForId(kf::TextView calloutId) const;
  [[nodiscard]] std::vector<CalloutDefinition> customDefinitions() const;

  // Appends unless a definition with the same id exists, in which case nothing changes.
  void add(CalloutDefinition definition);
  // Replaces the first definition of the same id whole; nothing changes when none has it.
  void update(CalloutDefinition definition);
  // Removes every definition of that id, built-in or not.
  void remove(kf::TextView calloutId);
  // Appends highlight, then quotation, each only when no definition has its id.
  void ensureBuiltIns();

  // Stores are equal when their raw values are.
  bool operator==(const CalloutStore& other) const { return rawValue() == other.rawValue(); }

 private:
  std::vector<CalloutDefinition> definitions_;
};

// Inside a larger record a store travels as one string holding its raw value.
kf::Json toJson(const CalloutStore& store);

}  // namespace kestrow::markup

// A string whose text decodes by `CalloutStore::fromRawValue`; anything else is invalidValue.
template <>
struct kf::JsonDecode<kestrow::markup::CalloutStore> {
  static kf::JsonResult<kestrow::markup::CalloutStore> decode(const kf::Json& value,
                                                              const std::string& path);
};
