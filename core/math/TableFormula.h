#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/math/MathError.h"
#include "core/math/MathEvaluator.h"

namespace kestrow::math {

// Formulas inside the cells of a table. A cell is text mixed with formulas; a formula may name
// the table's columns, rows and neighbours, so a whole table is evaluated at once. A value:
// copy freely, use from any thread.
class TableFormulaEvaluator {
 public:
  struct Cell {
    struct Segment {
      enum class Kind { text, formula };
      Kind kind = Kind::text;
      // The literal text, or the formula's expression.
      std::string text;
      static Segment literal(std::string text) { return {Kind::text, std::move(text)}; }
      static Segment formula(std::string expression) {
        return {Kind::formula, std::move(expression)};
      }
      bool operator==(const Segment&) const = default;
    };
    std::vector<Segment> segments;
    bool operator==(const Cell&) const = default;
  };

  struct CellProjection {
    std::string displayText;
    std::vector<std::string> formulaDisplays;
    bool operator==(const CellProjection&) const = default;
  };

  struct Projection {
    std::vector<CellProjection> headers;
    std::vector<std::vector<CellProjection>> rows;
    bool operator==(const Projection&) const = default;
  };

  using MemoizationObserver = std::function<void(int64_t matrixRow, int64_t column)>;

  static const std::vector<std::string>& contextFunctionNames();
  static const std::vector<std::string>& conditionalAggregateFunctionNames();
  static constexpr std::string_view unknownColumnError = "unknown column";
  static constexpr std::string_view unknownRowError = "unknown row";
  static constexpr std::string_view ambiguousRowError = "ambiguous row";
  static constexpr std::string_view circularError = "circular";
  static constexpr std::string_view notANumberError = "not a number";
  static constexpr std::string_view noCellAboveError = "no cell above";
  static constexpr std::string_view multiWordColumnError =
      "multi-word column references must be quoted, for example \"Unit Price\"";
  // Formulas reading other formulas' cells recurse; beyond this many formulas under
  // evaluation at once a formula fails with "Expression too deeply nested".
  static constexpr size_t maximumEvaluationDepth = 200;

  explicit TableFormulaEvaluator(MathEvaluator evaluator,
                                 MemoizationObserver onCellMemoizationForTesting = {})
      : evaluator(evaluator), onCellMemoizationForTesting(std::move(onCellMemoizationForTesting)) {}

  MathEvaluator evaluator;
  MemoizationObserver onCellMemoizationForTesting;

  // Every formula in the table's context; none when no formula may refer to the table.
  [[nodiscard]] std::optional<Projection> evaluateIfNeeded(
      const std::vector<std::string>& headerNames, const std::vector<Cell>& headerCells,
      const std::vector<std::vector<Cell>>& rows) const;
  // The cell with each formula evaluated alone; a failing formula shows its own text.
  [[nodiscard]] std::string displayTextWithoutColumnReferences(const Cell& cell) const;

  static bool expressionMayReferenceColumn(std::string_view expression);
  // Trimmed of white space and line breaks, case-folded in en_US_POSIX.
  static std::string normalizedColumnName(std::string_view name);

  // A formula's display when evaluated alone, and inside a table.
  [[nodiscard]] std::string aloneDisplay(std::string_view expression) const;
  static std::string tableDisplay(const MathEvaluator::Result& result);
  // The segments joined, formula k replaced by display k (nothing when there is none).
  static std::string joinedDisplayText(const Cell& cell, const std::vector<std::string>& displays);
};

// Column names to column indices, from the header texts of one table.
class ColumnLookup {
 public:
  explicit ColumnLookup(const std::vector<std::string>& headerNames);

  // The column of a name (quotes already removed), or the column messages.
  [[nodiscard]] MathResult<int64_t> resolve(std::string_view name) const;

  std::map<std::string, int64_t> columns;
  std::set<std::string> ambiguous;
  std::vector<std::string> headersRequiringQuotes;
  std::vector<std::string> candidateNames;
};

// A letter or "_", then letters, number characters and "_".
bool isPlainName(std::string_view text);
// The normalised pieces between characters that are not letters, numbers or "_".
std::set<std::string> identifierWords(std::string_view text);
// The nearest candidate (trimmed, as written) within a few edits, for a name of 4+ characters.
std::optional<std::string> closestCandidate(std::string_view name,
                                            const std::vector<std::string>& candidates);
// Levenshtein distance over user-perceived characters, canonically equivalent ones equal.
int64_t editDistance(std::string_view a, std::string_view b, int64_t limit);
// `error` + ` — did you mean "X"?` when a candidate is close.
std::string appendingSuggestion(std::string error, std::string_view name,
                                const std::vector<std::string>& candidates);

// Aids for writing table formulas: a proposed total row and the reference text of a column.
class TableFormulaAuthoring {
 public:
  TableFormulaAuthoring(MathInputConvention inputConvention, const FormulaClock& formulaClock)
      : formulaEvaluator(MathEvaluator(inputConvention, formulaClock)),
        mathEvaluator(inputConvention, formulaClock) {}

  TableFormulaEvaluator formulaEvaluator;
  MathEvaluator mathEvaluator;

  static const std::set<std::string>& reservedNameKeys();
  static std::string nameKey(std::string_view text);
  // The bare header, the header in double quotes, or none.
  static std::optional<std::string> canonicalReference(std::string_view header);

  [[nodiscard]] std::vector<std::string> makeTotalRow(
      const std::vector<std::string>& headerNames,
      const std::vector<TableFormulaEvaluator::Cell>& headerCells,
      const std::vector<std::vector<TableFormulaEvaluator::Cell>>& rows,
      const std::string& totalLabel) const;
  [[nodiscard]] bool isNumericDisplayText(std::string_view text) const;
};

}  // namespace kestrow::math
