#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Completes names inside math lines, math blocks and table formulas: the math table's
// functions (today included, conditional aggregates not), the named constants and the unit
// symbols. Stateless; any thread.
struct MathSymbolSource {
  struct Entry {
    kf::Text identifier;  // matched against the query, lower-cased
    kf::Text insertText;
    kf::Text displayLabel;
    std::optional<kf::Text> secondary;
    SuggestionKind kind;
    // Entries of one group are spellings of one symbol: only the best-matching one is offered.
    kf::Text aliasGroup;
    bool operator==(const Entry&) const = default;
  };

  // Functions (each canonical name, then its aliases), constants by name, units in the
  // registry's order. Built once from the math vocabulary, read-only.
  static const std::vector<Entry>& entries();

  // Nothing for an empty folded query. Shared tiers plus a kind bonus (+100 functions, +50
  // constants), one suggestion per alias group (a later entry replaces an earlier one only
  // with a strictly higher score), best first, at most `limit`.
  [[nodiscard]] std::vector<Suggestion> suggestions(kf::TextView query, int64_t limit) const;
};

}  // namespace kestrow::autocomplete
