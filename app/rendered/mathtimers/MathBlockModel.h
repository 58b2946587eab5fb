#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/rendered/mathtimers/LineRuns.h"
#include "app/rendered/mathtimers/MathItemText.h"
#include "app/rendered/mathtimers/MathLedger.h"
#include "core/document/SharedItem.h"
#include "core/math/MathEvaluator.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered {

// What a math block is evaluated from: its lines' raw texts, its name and the function its hint
// names, as written.
struct MathBlockInputs {
  std::vector<kf::Text> lines;
  std::optional<kf::Text> name;
  std::optional<kf::Text> function;
  bool operator==(const MathBlockInputs&) const = default;

  [[nodiscard]] static MathBlockInputs of(const std::vector<document::ItemPtr>& nodes,
                                          const std::optional<kf::Text>& name,
                                          const std::optional<kf::Text>& function);
};

// The in-process hash of everything an evaluation depends on: the lines, the name and function
// (each marked present or absent), the input convention and the formula clock's day.
[[nodiscard]] int64_t mathBlockContentHash(const MathBlockInputs& inputs,
                                           math::MathInputConvention convention, int64_t dayKey);

// Whether the hint names a function the math engine does not know (lower-cased in en_US_POSIX
// first); an absent or empty hint never does.
[[nodiscard]] bool isUnknownMathFunction(const std::optional<kf::Text>& function);

// The card of a math block as drawn: header, warning, one row per line result, the rule and the
// aggregate row.
struct MathBlockDisplay {
  struct Row {
    // Drawn only with a ledger: the glyph column, blank when the glyph is none.
    bool hasGlyphColumn = false;
    std::optional<kf::Text> glyph;
    std::vector<LineRun> runs;
    kf::Text accessibilityLabel;
    bool operator==(const Row&) const = default;
  };
  struct AggregateRow {
    bool hasGlyphColumn = false;  // "=" in the column (with a ledger only)
    std::vector<LineRun> runs;
    // After two spaces, in the secondary colour at 0.78 of the size (with a ledger).
    std::optional<kf::Text> annotation;
    kf::Text accessibilityLabel;
    bool operator==(const AggregateRow&) const = default;
  };

  std::optional<kf::Text> header;  // the name upper-cased
  // The hint as written (math, semibold) and "  (unknown function)" (secondary).
  std::optional<std::vector<LineRun>> unknownFunction;
  std::vector<Row> rows;
  bool hasRule = false;
  std::optional<AggregateRow> aggregate;

  bool operator==(const MathBlockDisplay&) const = default;
};

// The card of a block of `nodeCount` lines whose evaluation is `evaluation`: rows for the
// shorter of the lines and the results.
[[nodiscard]] MathBlockDisplay mathBlockDisplay(
    const math::MathEvaluator::BlockEvaluation& evaluation, size_t nodeCount,
    const MathBlockInputs& inputs, const MathNumberStyle& style);

// The result text of one line result under an emphasis.
[[nodiscard]] std::vector<LineRun> mathBlockLineRuns(
    const math::MathEvaluator::BlockLineResult& result, MathLedger::Emphasis emphasis,
    const MathNumberStyle& style);

// The last evaluation of one block view, kept under its content hash: redraws of an unchanged
// block (same lines, name, function, convention and day) do not evaluate again. An evaluation
// without line results is never served from the cache. Main thread.
class MathBlockCache {
 public:
  [[nodiscard]] const math::MathEvaluator::BlockEvaluation& evaluation(
      const MathBlockInputs& inputs, math::MathInputConvention convention,
      const math::FormulaClock& clock);
  // The same under the process-wide convention and formula clock.
  [[nodiscard]] const math::MathEvaluator::BlockEvaluation& evaluation(
      const MathBlockInputs& inputs);
  [[nodiscard]] int64_t evaluationCount() const { return evaluations_; }

 private:
  std::optional<int64_t> hash_;
  math::MathEvaluator::BlockEvaluation evaluation_;
  int64_t evaluations_ = 0;
};

}  // namespace kestrow::rendered
