#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/rendered/mathtimers/LineRuns.h"
#include "core/formatting/TypographyLocale.h"
#include "core/math/MathEvaluator.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// How the math views write numbers: the typography locale's separators and fraction glyphs
// with smart typography on, else the fixed "." form with at most six fraction digits.
struct MathNumberStyle {
  bool smartTypography = true;
  formatting::TypographyLocale typographyLocale;
};

[[nodiscard]] kf::Text mathNumberText(double value, const MathNumberStyle& style);
// A currency symbol ("$", "€", "£", "¥") directly before the number, any other unit after it
// and one space.
[[nodiscard]] kf::Text mathUnitText(double value, std::string_view unit,
                                    const MathNumberStyle& style);
// "YYYY-MM-DD".
[[nodiscard]] kf::Text mathDateText(const math::FormulaDate& date);

// " = " in the math colour at 0.4, between an expression or name and its value.
[[nodiscard]] LineRun mathEqualsRun();

// What a math item shows: the runs of its one line and what assistive technology reads.
struct MathItemLine {
  std::vector<LineRun> runs;
  kf::Text accessibilityLabel;
  bool operator==(const MathItemLine&) const = default;
};

[[nodiscard]] MathItemLine mathItemLine(kf::TextView expression,
                                        const math::MathEvaluator::Result& result,
                                        const MathNumberStyle& style);

// The results of math items, evaluated alone (no variables) and kept per expression text, input
// convention and local day of the formula clock, so switching to the decimal comma or passing
// midnight evaluates again. At most `capacity` entries; the oldest insertion goes first and a
// hit does not refresh an entry. Main thread.
class MathItemResultCache {
 public:
  static constexpr size_t capacity = 2048;

  [[nodiscard]] math::MathEvaluator::Result result(kf::TextView text,
                                                   math::MathInputConvention convention,
                                                   const math::FormulaClock& clock);
  [[nodiscard]] size_t size() const { return results_.size(); }
  // How many evaluations the cache has run.
  [[nodiscard]] int64_t evaluationCount() const { return evaluations_; }

  [[nodiscard]] static MathItemResultCache& shared();

 private:
  struct Key {
    kf::Text text;
    math::MathInputConvention convention = math::MathInputConvention::canonical;
    int64_t day = 0;  // yyyymmdd of the clock's today, 0 when it has none
    auto operator<=>(const Key&) const = default;
  };
  std::map<Key, math::MathEvaluator::Result> results_;
  std::deque<Key> order_;
  int64_t evaluations_ = 0;
};

// The formula clock's local day as yyyymmdd (0 when it has none): what results that depend on
// the day are kept under.
[[nodiscard]] int64_t formulaDayKey(const math::FormulaClock& clock);

// The shared cache's result for `text` under the process-wide input convention and formula
// clock. Main thread.
[[nodiscard]] math::MathEvaluator::Result cachedMathItemResult(kf::TextView text);

}  // namespace kestrow::rendered
