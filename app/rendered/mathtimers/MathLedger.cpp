/*
 * Derives the glyphs, emphasis and annotation of a math block from one evaluation. It needs both
 * the evaluator's ledger and an aggregate that succeeded; otherwise the block is drawn without a
 * ledger. The ledger names the contributing lines, and the shape of the operands decides how those
 * rows are marked.
 */
#include "app/rendered/mathtimers/MathLedger.h"

#include <algorithm>

#include "platform/base/L10n.h"

namespace kestrow::rendered {

namespace {

using Aggregate = math::MathEvaluator::AggregateResult;
using Operands = math::MathFunctions::AggregateDisplay::Operands;

struct NameAndCount {
  std::string name;
  int64_t count = 0;
};

std::optional<NameAndCount> succeeded(const std::optional<Aggregate>& aggregate) {
  if (!aggregate) return std::nullopt;
  if (const auto* scalar = std::get_if<Aggregate::Scalar>(&aggregate->kind)) {
    return NameAndCount{scalar->name, scalar->count};
  }
  if (const auto* quantity = std::get_if<Aggregate::Quantity>(&aggregate->kind)) {
    return NameAndCount{quantity->name, quantity->count};
  }
  return std::nullopt;
}

}  // namespace

std::optional<MathLedger> MathLedger::make(const math::MathEvaluator::BlockEvaluation& evaluation) {
  if (!evaluation.ledger) return std::nullopt;
  const auto aggregate = succeeded(evaluation.aggregate);
  if (!aggregate) return std::nullopt;
  const auto& ledger = *evaluation.ledger;
  // Starts with one default row per line, so lines that don't contribute keep a blank glyph and
  // normal emphasis.
  MathLedger result{.rows = std::vector<Row>(evaluation.lines.size())};
  std::vector<size_t> contributing;
  for (const size_t index : ledger.contributingLineIndices) {
    // Indices past the last line are dropped here, which lets the cases below index the rows
    // unchecked.
    if (index < result.rows.size()) contributing.push_back(index);
  }
  const Operands& operands = ledger.display.operands;
  switch (operands.shape) {
    case Operands::Case::infix:
      for (size_t at = 0; at < contributing.size(); ++at) {
        Row& row = result.rows[contributing[at]];
        row = at == 0 ? Row{} : Row{.glyph = kf::toUtf16(operands.glyph)};
      }
      break;
    case Operands::Case::selective: {
      const auto& winners = ledger.winningLineIndices;
      for (const size_t index : contributing) {
        // More than one line can win, and each contributing line that did not is dimmed.
        const bool won = std::find(winners.begin(), winners.end(), index) != winners.end();
        result.rows[index] = {.emphasis = won ? Emphasis::winner : Emphasis::inert};
      }
      break;
    }
    case Operands::Case::tally:
      // No single line supplies a tally's result, so each contributing line is dimmed.
      for (const size_t index : contributing) result.rows[index] = {.emphasis = Emphasis::inert};
      break;
    case Operands::Case::plain:
      // Rows keep their defaults, but the annotation below is still set.
      break;
  }
  result.annotation = annotationText(ledger.display.annotation, aggregate->count, aggregate->name);
  return result;
}

// The count comes from the aggregate, not from the number of marked rows. An aggregate named
// "average" over 4 values, annotated as divided by count, gives "average · ÷ 4".
kf::Text MathLedger::annotationText(math::MathFunctions::AggregateDisplay::Annotation kind,
                                    int64_t count, const std::string& name) {
  const kf::Text detail =
      kind == math::MathFunctions::AggregateDisplay::Annotation::dividedByCount
          ? u"\u00F7 " + kf::toUtf16(std::to_string(count))
          : kf::appStrings.trp("%lld value", "%lld values",
                               "Aggregator result annotation; plural on the count", count);
  return kf::toUtf16(name) + u" \u00B7 " + detail;
}

}  // namespace kestrow::rendered
