#pragma once

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::markup {

// One of the metadata keys whose meaning the application understands. The table of them
// (`all`) is fixed; every reader of metadata compares keys through `canonicalKey` so that an
// alias ("start") and its key ("when") are one key.
struct ReservedMetadataKey {
  // What kind of value a key takes. `enumOf` carries its word list in `words`; every other
  // case has no words.
  struct ValueKind {
    // `boolean` is the value kind the vocabulary calls "bool" (a C++ keyword).
    enum class Case {
      commaList,
      scalar,
      integer,
      boolean,
      date,
      enumOf,
      duration,
      alarm,
      recurrence,
      url
    };

    Case kind = Case::scalar;
    std::vector<kf::Text> words;

    static ValueKind of(Case kind) { return ValueKind{.kind = kind, .words = {}}; }
    static ValueKind enumOf(std::vector<kf::Text> words) {
      return ValueKind{.kind = Case::enumOf, .words = std::move(words)};
    }
    bool operator==(const ValueKind&) const = default;
  };

  enum class Semantic {
    tags,
    aliases,
    source,
    status,
    priority,
    due,
    archived,
    when,
    deadline,
    duration,
    remind,
    repeat,
    location,
    url,
    image,
    icon,
    description,
  };

  kf::Text key;
  std::vector<kf::Text> aliases;
  ValueKind valueKind;
  Semantic semantic = Semantic::tags;

  bool operator==(const ReservedMetadataKey&) const = default;

  // The 17 records in their fixed order; lookups walk it from the top.
  static const std::vector<ReservedMetadataKey>& all();
  // Lower-cased key or alias -> the lower-cased key it stands for (20 entries).
  static const std::map<kf::Text, kf::Text>& aliasMap();
  // The 17 keys and 3 aliases, lower-cased.
  static const std::set<kf::Text>& allNames();

  // The name lower-cased and, when it is a reserved key or alias, the reserved key:
  // "Start" -> "when", "Project" -> "project".
  static kf::Text canonicalKey(kf::TextView name);
  // The record whose key or alias equals `name` ignoring case; nothing for other names.
  static std::optional<ReservedMetadataKey> lookup(kf::TextView name);
  // "true"/"yes"/"y"/"1"/"on" and "false"/"no"/"n"/"0"/"off", any case, after trimming spaces
  // and tabs (not line breaks). Anything else is nothing.
  static std::optional<bool> parseBool(kf::TextView text);

  // Every semantic, in declaration order.
  static const std::vector<Semantic>& allSemantics();
  // The case name: "tags", "description".
  static kf::Text rawValue(Semantic semantic);
  // The semantic whose name is exactly `raw` (case included); aliases are not semantics.
  static std::optional<Semantic> semanticFromRawValue(kf::TextView raw);
};

}  // namespace kestrow::markup
