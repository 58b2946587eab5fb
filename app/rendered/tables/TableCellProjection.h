#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/rendered/Chunks.h"
#include "app/rendered/tables/TableFormulaErrors.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/FindDirective.h"
#include "core/markup/TableFormat.h"
#include "core/math/FormulaClock.h"
#include "core/math/MathInputConvention.h"
#include "core/search/FindReplaceModel.h"

namespace kestrow::rendered::tables {

// A table's cells after the note's find directives and the table's formulas: the source of each
// cell as it is shown and copied.
namespace TableFormulaSourceProjector {

struct Cell {
  search::FindReplaceEngine::Resolution resolution;
  // The baked source with every formula that evaluated replaced by its display; the baked
  // source itself when the table was not evaluated.
  kf::Text projectedSource;
  // In formula order; ranges in `projectedSource`, increasing, never overlapping.
  std::vector<TableFormulaErrorPresentation> formulaErrors;
  bool operator==(const Cell&) const = default;
};

struct Row {
  ItemNodePtr item;
  std::vector<Cell> cells;  // exactly the cells the row splits into
};

struct Resolved {
  std::vector<Cell> headerCells;  // one per column title
  std::vector<Row> rows;          // one per data row that is not a separator row
};

}  // namespace TableFormulaSourceProjector

// The cells of a table: `nodes` are the header line then the data lines, `columns` the header
// titles. Cells are find-resolved, then, when some cell holds a table formula, every math embed
// of the table is evaluated against the whole table. `onEvaluated` is called once when that
// evaluation produced a projection. A table without "{" is neither parsed nor evaluated.
// Main thread only.
[[nodiscard]] TableFormulaSourceProjector::Resolved resolveCellContents(
    const std::vector<ItemNodePtr>& nodes, const std::vector<kf::Text>& columns,
    markup::TableFormat format, const std::vector<markup::FindDirective>& findDirectives,
    const editor::assist::AppFindReplaceResolver::Options& options,
    const std::function<void()>& onEvaluated = {});

struct ProjectedCellSource {
  kf::Text text;
  std::vector<TableFormulaErrorPresentation> errors;
  bool operator==(const ProjectedCellSource&) const = default;
};

// One cell's source with its formulas projected: each math embed of `segments` (scanned from
// `rawText`) is replaced by its display from `formulaDisplays`, or, without displays, evaluated
// alone and kept as written. A failing formula keeps its source and adds an error. Inconsistent
// embed ranges, or displays that do not match the embeds, leave the text as it is.
[[nodiscard]] ProjectedCellSource projectCellSource(
    kf::TextView rawText, const std::vector<formatting::InlineSegment>& segments,
    const std::optional<std::vector<std::string>>& formulaDisplays,
    math::MathInputConvention convention, const math::FormulaClock& clock);

// The message of a formula display written "(message)", the table evaluator's form of an error.
[[nodiscard]] std::optional<std::string> formulaErrorMessage(std::string_view display);

}  // namespace kestrow::rendered::tables
