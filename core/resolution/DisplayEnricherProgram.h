#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/markup/FindDirective.h"

namespace kestrow::resolution {

// One find directive of a program with the two fingerprint words that identify it in an applied
// program. The display memo names this type as its `PreparedDirective`.
struct PreparedDirective {
  markup::FindDirective directive;
  uint64_t first = 0;
  uint64_t second = 0;

  bool operator==(const PreparedDirective&) const = default;
};

namespace ResolutionEntryDisplayEnricher {

// A program with more directives than this is not prepared: fingerprinting it would cost more
// than the memo saves.
inline constexpr std::size_t maxPreparedDirectives = 128;

// The note's replacing find directives, ready to apply to entries.
struct Program {
  std::vector<markup::FindDirective> directives;  // in line order
  // One element per directive, same order; absent past `maxPreparedDirectives`.
  std::optional<std::vector<PreparedDirective>> prepared;

  bool operator==(const Program&) const = default;
};

}  // namespace ResolutionEntryDisplayEnricher

}  // namespace kestrow::resolution
