#pragma once

#include <cstdint>
#include <optional>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class PrefixMapping;
struct FindReadings;

// A find line split into its search term, replacement, target type and location clause.
struct FindDirective {
  kf::Text searchTerm;
  // None means highlight only.
  std::optional<kf::Text> replacement;
  // None means every type.
  std::optional<ItemType> targetType;
  int64_t lineNumber = 0;
  std::optional<kf::Text> locationHeading;
  std::optional<kf::Text> locationBlockName;
  std::optional<ItemType> locationType;
  bool hasLocationClause = false;

  bool operator==(const FindDirective&) const = default;

  // `text` is the find item's content (after the prefix and its space). With
  // `ignoreLocationClause` a " @ " is ordinary text.
  static FindDirective parse(kf::TextView text, const PrefixMapping& mapping, int64_t lineNumber,
                             bool inlineFormattingDisabled, bool ignoreLocationClause);
  static FindDirective fromLine(kf::TextView text, const PrefixMapping& mapping, int64_t lineNumber,
                                bool inlineFormattingDisabled, bool ignoreLocationClause) {
    return parse(text, mapping, lineNumber, inlineFormattingDisabled, ignoreLocationClause);
  }

  static FindReadings parseBothReadings(kf::TextView text, const PrefixMapping& mapping,
                                        int64_t lineNumber, bool inlineFormattingDisabled);
};

// A find line read with its location clause and, when that changes the term, without it.
struct FindReadings {
  FindDirective first;
  std::optional<FindDirective> second;
};

}  // namespace kestrow::markup
