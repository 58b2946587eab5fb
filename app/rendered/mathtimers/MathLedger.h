#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math/MathEvaluator.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// What a math block draws in front of each line and beside its aggregate: an operator glyph per
// line, how each line's result is styled, and one annotation such as "sum · 3 values". Built
// from one block evaluation; nothing stores it.
struct MathLedger {
  enum class Emphasis : uint8_t {
    normal,
    winner,  // the line supplied the aggregate's result: underlined, spoken with a suffix
    inert,   // the line took part, but its value is not the result: dimmed
  };
  struct Row {
    std::optional<kf::Text> glyph;  // none: a blank glyph column
    Emphasis emphasis = Emphasis::normal;
    bool operator==(const Row&) const = default;
  };

  std::vector<Row> rows;  // one per line result, in line order
  kf::Text annotation;

  bool operator==(const MathLedger&) const = default;

  // None when the evaluation carries no ledger, or its aggregate is missing or failed.
  [[nodiscard]] static std::optional<MathLedger> make(
      const math::MathEvaluator::BlockEvaluation& evaluation);

  // The aggregate's name, " · ", then "÷ <count>" or the localized "<count> values".
  [[nodiscard]] static kf::Text annotationText(
      math::MathFunctions::AggregateDisplay::Annotation kind, int64_t count,
      const std::string& name);
};

}  // namespace kestrow::rendered
