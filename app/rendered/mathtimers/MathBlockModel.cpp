/*
 * Evaluates a math block and turns the evaluation into the card that is drawn and spoken. Inputs
 * gathered from the nodes go through a one-entry cache, which runs the evaluator only when their
 * hash changes. The resulting evaluation is then laid out as a header, a warning, line rows and an
 * aggregate row. A ledger derived from the same evaluation decides glyphs, emphasis and how much
 * the aggregate row has to spell out. Drawn runs and spoken labels take their words from the same
 * helpers, so the two agree on names and values.
 */
#include "app/rendered/mathtimers/MathBlockModel.h"

#include "app/editor/assist/SharedEditorState.h"
#include "core/document/ItemNode.h"
#include "core/math/MathFunctions.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Hasher.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

namespace {

using Line = math::MathEvaluator::BlockLineResult;
using Aggregate = math::MathEvaluator::AggregateResult;
using Emphasis = MathLedger::Emphasis;

LineRun nameRun(const std::string& name) {
  return {.text = kf::toUtf16(name), .color = LineColor::secondary};
}

// Every part of a line's result as plain words: the name and " = " of an assignment, the value.
struct LineWords {
  std::optional<std::string> name;
  kf::Text value;
};

// None stands for the error kind. The callers rely on that and read Line::Error straight after, so
// a new result kind needs its own branch here: falling into the last one would make their std::get
// throw. Converted kinds give only the target value and unit.
std::optional<LineWords> lineWords(const Line& result, const MathNumberStyle& style) {
  return std::visit(
      [&](const auto& kind) -> std::optional<LineWords> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Line::Assignment>) {
          return LineWords{kind.name, mathNumberText(kind.value, style)};
        } else if constexpr (std::is_same_v<K, Line::AssignmentQuantity>) {
          return LineWords{kind.name, mathUnitText(kind.value, kind.unit, style)};
        } else if constexpr (std::is_same_v<K, Line::AssignmentDate>) {
          return LineWords{kind.name, mathDateText(kind.value)};
        } else if constexpr (std::is_same_v<K, Line::AssignmentConverted>) {
          return LineWords{kind.name, mathUnitText(kind.toValue, kind.toUnit, style)};
        } else if constexpr (std::is_same_v<K, Line::Expression>) {
          return LineWords{std::nullopt, mathNumberText(kind.value, style)};
        } else if constexpr (std::is_same_v<K, Line::ExpressionQuantity>) {
          return LineWords{std::nullopt, mathUnitText(kind.value, kind.unit, style)};
        } else if constexpr (std::is_same_v<K, Line::ExpressionDate>) {
          return LineWords{std::nullopt, mathDateText(kind.value)};
        } else if constexpr (std::is_same_v<K, Line::ExpressionConverted>) {
          return LineWords{std::nullopt, mathUnitText(kind.toValue, kind.toUnit, style)};
        } else {
          return std::nullopt;
        }
      },
      result.kind);
}

// Builds the spoken form of a row: the glyph first, then the words or the error, then the winner
// suffix. An assignment of 5 to a under the glyph "+" reads "+ a = 5".
kf::Text lineLabel(const Line& result, const std::optional<kf::Text>& glyph, Emphasis emphasis,
                   const MathNumberStyle& style) {
  kf::Text text;
  if (const auto words = lineWords(result, style)) {
    text = words->name ? kf::toUtf16(*words->name) + u" = " + words->value : words->value;
  } else {
    const auto& error = std::get<Line::Error>(result.kind);
    text = kf::toUtf16(error.raw) + u", error: " + kf::toUtf16(error.message);
  }
  if (glyph) text = *glyph + u" " + text;
  // The drawn row marks a winner by an underline alone, which speech can't convey, so the label
  // says it in words. The suffix wraps the finished text, glyph included, and so has to come last.
  if (emphasis == Emphasis::winner) {
    text = kf::trf("%@ (selected)", "Spoken suffix for a math row the aggregate's result came from",
                   text);
  }
  return text;
}

// None means the aggregate failed; aggregateRow then reads Aggregate::Error without checking
// again.
std::optional<std::pair<std::string, kf::Text>> aggregateValue(const Aggregate& aggregate,
                                                               const MathNumberStyle& style) {
  if (const auto* scalar = std::get_if<Aggregate::Scalar>(&aggregate.kind)) {
    return std::pair{scalar->name, mathNumberText(scalar->value, style)};
  }
  if (const auto* quantity = std::get_if<Aggregate::Quantity>(&aggregate.kind)) {
    return std::pair{quantity->name, mathUnitText(quantity->value, quantity->unit, style)};
  }
  return std::nullopt;
}

// The 0 for a failed aggregate is not shown, because aggregateRow asks for the count only once it
// has a value.
int64_t aggregateCount(const Aggregate& aggregate) {
  if (const auto* scalar = std::get_if<Aggregate::Scalar>(&aggregate.kind)) return scalar->count;
  if (const auto* quantity = std::get_if<Aggregate::Quantity>(&aggregate.kind)) {
    return quantity->count;
  }
  return 0;
}

MathBlockDisplay::AggregateRow aggregateRow(const Aggregate& aggregate,
                                            const std::optional<MathLedger>& ledger,
                                            const MathNumberStyle& style) {
  MathBlockDisplay::AggregateRow row;
  const auto value = aggregateValue(aggregate, style);
  // MathLedger::make gives no ledger for a failed aggregate, so this row leaves hasGlyphColumn
  // false and still lines up with the line rows above it.
  if (!value) {
    const auto& error = std::get<Aggregate::Error>(aggregate.kind);
    row.runs = {nameRun(error.name),
                {.text = u" \u2192 " + kf::toUtf16(error.message), .color = LineColor::mathError}};
    row.accessibilityLabel = kf::toUtf16(error.name) + u": " + kf::toUtf16(error.message);
    return row;
  }
  const auto& [name, number] = *value;
  const int64_t count = aggregateCount(aggregate);
  const LineRun valueRun{.text = number, .color = LineColor::math, .semibold = true};
  // The ledger's annotation already carries the name and the count, so the runs hold the value
  // alone. Without a ledger the runs spell out all three, for example "sum = 12  (3 values)".
  if (ledger) {
    row.hasGlyphColumn = true;
    row.runs = {valueRun};
    row.annotation = ledger->annotation;
  } else {
    row.runs = {
        nameRun(name),
        mathEqualsRun(),
        valueRun,
        {.text = u"  " + kf::appStrings.trp("(%lld value)", "(%lld values)",
                                            "Count of values after a math block's aggregate result",
                                            count),
         .color = LineColor::secondary}};
  }
  // Built the same way with or without a ledger, so speech gets the name and count even when the
  // runs hold only the value.
  row.accessibilityLabel = kf::toUtf16(name) + u" = " + number + u" (" +
                           kf::toUtf16(std::to_string(count)) + u" values)";
  return row;
}

}  // namespace

MathBlockInputs MathBlockInputs::of(const std::vector<document::ItemPtr>& nodes,
                                    const std::optional<kf::Text>& name,
                                    const std::optional<kf::Text>& function) {
  MathBlockInputs inputs{.name = name, .function = function};
  // A null node becomes an empty line instead of being dropped, which keeps line indices equal to
  // node indices; the ledger and the display rows both address lines by position.
  for (const auto& node : nodes) inputs.lines.push_back(node ? node->contentRawText() : u"");
  return inputs;
}

int64_t mathBlockContentHash(const MathBlockInputs& inputs, math::MathInputConvention convention,
                             int64_t dayKey) {
  kf::Hasher hasher;
  for (const kf::Text& line : inputs.lines) hasher.combineText(line);
  const auto text = [](kf::Hasher& into, const kf::Text& value) { into.combineText(value); };
  hasher.combineOptional(inputs.name, text);
  hasher.combineOptional(inputs.function, text);
  // The convention and the day are hashed because the same text can evaluate differently under
  // another decimal separator or after midnight. Anything else that comes to influence an
  // evaluation must be added here, or MathBlockCache will keep serving the old one.
  hasher.combineInt(static_cast<int64_t>(convention));
  hasher.combineInt(dayKey);
  return static_cast<int64_t>(hasher.finish());
}

bool isUnknownMathFunction(const std::optional<kf::Text>& function) {
  if (!function || function->empty()) return false;
  // The name is folded before the lookup, so "SUM" and "sum" get the same answer. The warning
  // itself still shows the hint as it was written.
  return !math::MathFunctions::allNames().contains(kf::toUtf8(kf::lowerPosix(*function)));
}

// An error line ignores the emphasis: its source text stays secondary and only the message takes
// the error colour. For a value, inert changes the colour and winner adds the underline, while the
// weight stays semibold in each case.
std::vector<LineRun> mathBlockLineRuns(const Line& result, Emphasis emphasis,
                                       const MathNumberStyle& style) {
  const auto words = lineWords(result, style);
  if (!words) {
    const auto& error = std::get<Line::Error>(result.kind);
    return {{.text = kf::toUtf16(error.raw), .color = LineColor::secondary},
            {.text = u" (" + kf::toUtf16(error.message) + u")", .color = LineColor::mathError}};
  }
  std::vector<LineRun> runs;
  if (words->name) {
    runs.push_back(nameRun(*words->name));
    runs.push_back(mathEqualsRun());
  }
  runs.push_back({.text = words->value,
                  .color = emphasis == Emphasis::inert ? LineColor::secondary : LineColor::math,
                  .semibold = true,
                  .underlined = emphasis == Emphasis::winner});
  return runs;
}

MathBlockDisplay mathBlockDisplay(const math::MathEvaluator::BlockEvaluation& evaluation,
                                  size_t nodeCount, const MathBlockInputs& inputs,
                                  const MathNumberStyle& style) {
  MathBlockDisplay display;
  if (inputs.name) display.header = kf::upperDefault(*inputs.name);
  if (isUnknownMathFunction(inputs.function)) {
    display.unknownFunction = std::vector<LineRun>{
        {.text = *inputs.function, .color = LineColor::math, .semibold = true},
        {.text = kf::tr("  (unknown function)",
                        "Warning after a math block's hint that names no known function"),
         .color = LineColor::secondary}};
  }
  const std::optional<MathLedger> ledger = MathLedger::make(evaluation);
  // Bounds the loop by both sides: 5 nodes with 3 results give 3 rows, and 3 nodes with 5 results
  // also give 3.
  const size_t count = std::min(nodeCount, evaluation.lines.size());
  for (size_t index = 0; index < count; ++index) {
    const Line& result = evaluation.lines[index];
    // Without a ledger this default stays in place: no glyph and normal emphasis.
    MathLedger::Row ledgerRow;
    if (ledger && index < ledger->rows.size()) ledgerRow = ledger->rows[index];
    display.rows.push_back(
        {.hasGlyphColumn = ledger.has_value(),
         .glyph = ledgerRow.glyph,
         .runs = mathBlockLineRuns(result, ledgerRow.emphasis, style),
         .accessibilityLabel = lineLabel(result, ledgerRow.glyph, ledgerRow.emphasis, style)});
  }
  // A failed aggregate gets the rule and a row too, with its message in place of a value.
  if (evaluation.aggregate) {
    display.hasRule = true;
    display.aggregate = aggregateRow(*evaluation.aggregate, ledger, style);
  }
  return display;
}

// The returned reference points into the cache. The next call that misses overwrites what it
// refers to, so a caller that needs the evaluation for longer must copy it.
const math::MathEvaluator::BlockEvaluation& MathBlockCache::evaluation(
    const MathBlockInputs& inputs, math::MathInputConvention convention,
    const math::FormulaClock& clock) {
  const int64_t hash = mathBlockContentHash(inputs, convention, formulaDayKey(clock));
  // Before the first evaluation hash_ is empty and equals no number, so the first call always
  // evaluates. The second test makes a block without line results evaluate on each call, even
  // under an unchanged hash.
  if (hash_ == hash && !evaluation_.lines.empty()) return evaluation_;
  std::vector<std::string> lines;
  lines.reserve(inputs.lines.size());
  for (const kf::Text& line : inputs.lines) lines.push_back(kf::toUtf8(line));
  const auto utf8 = [](const std::optional<kf::Text>& text) {
    return text ? std::optional(kf::toUtf8(*text)) : std::nullopt;
  };
  ++evaluations_;
  evaluation_ = math::MathEvaluator(convention, clock)
                    .evaluateBlock(lines, utf8(inputs.name), utf8(inputs.function));
  // Stored only after the evaluation has been replaced. If the evaluator throws, the old hash and
  // the old evaluation still belong together.
  hash_ = hash;
  return evaluation_;
}

const math::MathEvaluator::BlockEvaluation& MathBlockCache::evaluation(
    const MathBlockInputs& inputs) {
  // The local shared pointer keeps the clock alive for the whole evaluation, which takes it by
  // reference.
  const std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  return evaluation(inputs, editor::assist::sharedMathInputConvention(), *clock);
}

}  // namespace kestrow::rendered
