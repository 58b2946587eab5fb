#pragma once

#include <cstdint>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Completes a reserved metadata key on the left of "=" and inserts the key with its "=". An
// alias is offered under its own name but inserts its key's name. Stateless; any thread.
struct ReservedKeySource {
  struct Entry {
    kf::Text name;       // the key or alias as offered
    kf::Text canonical;  // the reserved key it stands for
    bool isAlias = false;
    kf::Text valueKindHint;
    bool operator==(const Entry&) const = default;
  };

  // "p1 / p2 / …" for a word list, else a short description of the kind's values.
  static kf::Text valueKindHint(const markup::ReservedMetadataKey::ValueKind& kind);

  // For each reserved key in table order, its own entry, then one per alias. Built once.
  static const std::vector<Entry>& entries();

  // Empty folded query: the keys (no aliases) in table order at 0. Otherwise the shared tiers,
  // aliases 25 lower and explained in the secondary text, one suggestion per key (a later
  // entry replaces an earlier one only with a strictly higher score), best first.
  [[nodiscard]] std::vector<Suggestion> suggestions(kf::TextView query, int64_t limit) const;
};

// Completes the value on the right of "=" for the reserved keys whose values come from a list:
// a word list key (priority) or a true/false key (archived). Stateless; any thread.
struct EnumValueSource {
  // `key` is a reserved key or alias in any letter case; other keys give nothing.
  [[nodiscard]] std::vector<Suggestion> suggestions(kf::TextView key, kf::TextView query,
                                                    int64_t limit) const;
};

}  // namespace kestrow::autocomplete
