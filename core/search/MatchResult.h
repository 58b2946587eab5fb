#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace kestrow::search {

// The fuzzy matcher's decision for a query over a candidate list: one candidate, several, or
// none. Indices are positions in the candidate list as the caller passed it.
struct MatchResult {
  struct Matched {
    int64_t index = 0;
    bool operator==(const Matched&) const = default;
  };
  // Indices ascending.
  struct Ambiguous {
    std::vector<int64_t> indices;
    bool operator==(const Ambiguous&) const = default;
  };
  struct NoMatch {
    bool operator==(const NoMatch&) const = default;
  };

  std::variant<Matched, Ambiguous, NoMatch> value = NoMatch{};

  static MatchResult matched(int64_t index) { return {.value = Matched{.index = index}}; }
  static MatchResult ambiguous(std::vector<int64_t> indices) {
    return {.value = Ambiguous{.indices = std::move(indices)}};
  }
  static MatchResult noMatch() { return {}; }

  [[nodiscard]] bool isMatched() const { return std::holds_alternative<Matched>(value); }

  bool operator==(const MatchResult&) const = default;
};

}  // namespace kestrow::search
