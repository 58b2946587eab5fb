#pragma once

#include <cstdint>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "core/autocomplete/MathSymbolSource.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Completes names inside a table formula: the table's columns and row keys, the math symbols,
// and the table-only functions (above, running, sequential and the conditional aggregates).
// Names are compared the way formulas resolve them: trimmed and case-folded, accents kept.
// Stateless apart from its math symbol source; any thread.
struct TableFormulaSource {
  MathSymbolSource mathSymbols;

  // `columnNames` are the header cells in order, `rowKeys` the row keys in order. Names that
  // fold alike are ambiguous in formulas and none of them is offered.
  [[nodiscard]] std::vector<Suggestion> suggestions(TableFormulaCompletionTarget target,
                                                    kf::TextView query,
                                                    const std::vector<kf::Text>& columnNames,
                                                    const std::vector<kf::Text>& rowKeys,
                                                    int64_t limit) const;
};

}  // namespace kestrow::autocomplete
