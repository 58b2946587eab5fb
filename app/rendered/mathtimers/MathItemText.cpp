/*
 * Writes numbers, units and dates as the math views show them, and builds the one line of a math
 * item from its result. Results come from a bounded cache keyed by text, input convention and day,
 * which evaluates on a miss. The formatting functions and the day key are shared with math blocks,
 * so an item and a block write the same value alike.
 */
#include "app/rendered/mathtimers/MathItemText.h"

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/rows/MathNumberDisplay.h"
#include "core/math/Unit.h"

namespace kestrow::rendered {

kf::Text mathNumberText(double value, const MathNumberStyle& style) {
  if (style.smartTypography) return formatMathNumber(value, style.typographyLocale);
  return kf::toUtf16(math::MathEvaluator::format(value, 6));
}

// The unit's own text decides its place: "$" with 5 gives "$5", while "km" gives "5 km".
kf::Text mathUnitText(double value, std::string_view unit, const MathNumberStyle& style) {
  const kf::Text number = mathNumberText(value, style);
  if (math::currencyFromRawValue(unit)) return kf::toUtf16(unit) + number;
  return number + u" " + kf::toUtf16(unit);
}

kf::Text mathDateText(const math::FormulaDate& date) { return kf::toUtf16(date.iso8601()); }

LineRun mathEqualsRun() { return {.text = u" = ", .color = LineColor::math, .opacity = 0.4}; }

namespace {

using Result = math::MathEvaluator::Result;

LineRun valueRun(kf::Text text) {
  return {.text = std::move(text), .color = LineColor::math, .semibold = true};
}

}  // namespace

MathItemLine mathItemLine(kf::TextView expression, const Result& result,
                          const MathNumberStyle& style) {
  const kf::Text shown(expression);
  const auto line = [&](kf::Text left, kf::Text value) {
    return MathItemLine{
        .runs = {{.text = left, .color = LineColor::secondary}, mathEqualsRun(), valueRun(value)},
        .accessibilityLabel = u"Math: " + left + u" = " + value};
  };
  if (const auto* number = std::get_if<Result::Number>(&result.kind)) {
    return line(shown, mathNumberText(number->value, style));
  }
  if (const auto* quantity = std::get_if<Result::Quantity>(&result.kind)) {
    return line(shown, mathUnitText(quantity->value, quantity->unit, style));
  }
  if (const auto* date = std::get_if<Result::Date>(&result.kind)) {
    return line(shown, mathDateText(date->value));
  }
  // The left side is written from the parsed source value and unit, not from the typed expression,
  // so both sides follow the same number style.
  if (const auto* converted = std::get_if<Result::Converted>(&result.kind)) {
    return line(mathUnitText(converted->value, converted->fromUnit, style),
                mathUnitText(converted->toValue, converted->toUnit, style));
  }
  // The error is the one kind left at this point; a new result kind must be handled above, or this
  // std::get throws.
  const kf::Text message = kf::toUtf16(std::get<Result::Error>(result.kind).message);
  return {.runs = {{.text = shown, .color = LineColor::secondary},
                   {.text = u" (" + message + u")", .color = LineColor::mathError}},
          .accessibilityLabel = u"Math: " + shown + u", error: " + message};
}

int64_t formulaDayKey(const math::FormulaClock& clock) {
  const auto today = clock.today();
  if (!today) return 0;
  // The factors leave two digits each for month and day: 9 March 2024 gives 20240000 + 300 + 9 =
  // 20240309.
  return today->year() * 10000 + today->month() * 100 + today->day();
}

Result MathItemResultCache::result(kf::TextView text, math::MathInputConvention convention,
                                   const math::FormulaClock& clock) {
  Key key{.text = kf::Text(text), .convention = convention, .day = formulaDayKey(clock)};
  if (const auto found = results_.find(key); found != results_.end()) return found->second;
  ++evaluations_;
  Result evaluated = math::MathEvaluator(convention, clock).evaluate(kf::toUtf8(text));
  // The map takes a copy of the key, and the queue then takes the key itself. Moving it first
  // would file the result under an emptied text.
  results_.emplace(key, evaluated);
  order_.push_back(std::move(key));
  // The map and the queue hold the same keys, so both must shrink together. The entry is erased
  // before the pop because front() refers to the queue's own key. The newest entry sits at the
  // back and survives the trim.
  while (order_.size() > capacity) {
    results_.erase(order_.front());
    order_.pop_front();
  }
  return evaluated;
}

MathItemResultCache& MathItemResultCache::shared() {
  static MathItemResultCache cache;
  return cache;
}

Result cachedMathItemResult(kf::TextView text) {
  const math::MathInputConvention convention = editor::assist::sharedMathInputConvention();
  const std::shared_ptr<const math::FormulaClock> clock = editor::assist::sharedFormulaClock();
  return MathItemResultCache::shared().result(text, convention, *clock);
}

}  // namespace kestrow::rendered
