#pragma once

#include <cstdint>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Completes the aggregate hint glued to a math block's opening prefix: the evaluating
// functions of the math function table (conditional aggregates and today excluded), ranked
// like code languages. The inserted name has no parenthesis. Stateless; any thread.
struct MathAggregatorSource {
  [[nodiscard]] std::vector<Suggestion> suggestions(kf::TextView query, int64_t limit) const;
};

}  // namespace kestrow::autocomplete
