#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/markup/ItemType.h"
#include "core/markup/TableFormat.h"
#include "core/math/TableFormula.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class MarkupParser;
class PrefixMapping;
}  // namespace kestrow::markup

namespace kf {
class Defaults;
}

namespace kestrow::editor {

// What a table cell gives the formula evaluator: each inline segment as text or formula. A
// math embed is a formula; a timer embed reads as its clock text when it holds a duration;
// other embeds read as their content; a note link as its label; inline metadata as nothing.
[[nodiscard]] math::TableFormulaEvaluator::Cell formulaCell(
    const formatting::InlineContent& content);

// The formula cells of one row line in `format`.
[[nodiscard]] std::vector<math::TableFormulaEvaluator::Cell> formulaCells(
    kf::TextView line, const markup::MarkupParser& parser, markup::ItemTypeSet lockedTypes,
    bool blocksDisabled, markup::TableFormat format);

// The cell's display text: its segments joined, each formula shown as evaluated alone.
[[nodiscard]] std::string projectedCellText(const math::TableFormulaEvaluator::Cell& cell,
                                            const math::TableFormulaEvaluator& evaluator);

// The rows a table's total row is computed from, as the page sends them.
struct TotalRowRequest {
  std::string format;  // a table format's raw value
  kf::Text headerRow;
  std::vector<kf::Text> dataRows;
};

// The proposed total row of a table written in `request.format`, as one row line in that
// format; none for "html", an unknown format, a header without cells or no column to total.
// Blank rows and separator rows are skipped. Settings (disabled prefixes,
// "multiLineBlocksDisabled") come from `settings`.
[[nodiscard]] std::optional<kf::Text> tableTotalRow(const TotalRowRequest& request,
                                                    const markup::PrefixMapping& prefixMapping,
                                                    const kf::Defaults& settings,
                                                    math::MathInputConvention convention,
                                                    const math::FormulaClock& clock,
                                                    const std::string& totalLabel);

}  // namespace kestrow::editor
