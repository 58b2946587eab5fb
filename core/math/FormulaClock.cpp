#include "core/math/FormulaClock.h"

#include <utility>

#include "platform/base/TimeZone.h"

namespace kestrow::math {

FormulaClock::FormulaClock(NowProvider nowProvider, CalendarProvider calendarProvider)
    : nowProvider_(nowProvider ? std::move(nowProvider)
                               : NowProvider([] { return kf::Date::now(); })),
      calendarProvider_(calendarProvider ? std::move(calendarProvider) : CalendarProvider([] {
        return kf::Calendar::gregorian(kf::TimeZone::current());
      })) {}

kf::Date FormulaClock::now() const {
  const std::lock_guard guard(lock_);
  return nowProvider_();
}

kf::Calendar FormulaClock::calendar() const { return calendarProvider_(); }

MathResult<FormulaDate> FormulaClock::today() const {
  const kf::Date instant = now();
  const auto day = FormulaDate::fromDate(instant, calendar());
  if (!day) return mathError("Invalid calendar date");
  return *day;
}

}  // namespace kestrow::math
