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

std::optional<FormulaDate> FormulaClock::keptDayAt(kf::Date instant) const {
  const std::lock_guard guard(lock_);
  if (!keptDay_ || instant < keptDay_->start || instant >= keptDay_->end) return std::nullopt;
  // A clock set back before the read counts as a new read too.
  const double sinceRead =
      instant.secondsSinceReference - keptDay_->calendarReadAt.secondsSinceReference;
  if (sinceRead < 0 || sinceRead >= calendarRecheckSeconds) return std::nullopt;
  return keptDay_->day;
}

MathResult<FormulaDate> FormulaClock::today() const {
  const kf::Date instant = now();
  if (const auto kept = keptDayAt(instant)) return *kept;
  const kf::Calendar current = calendar();
  const auto day = FormulaDate::fromDate(instant, current);
  if (!day) return mathError("Invalid calendar date");
  // Days last 23 to 25 hours: 36 hours past a day's start lie inside the next one.
  const kf::Date start = current.startOfDay(instant);
  const kf::Date end = current.startOfDay(
      kf::Date{.secondsSinceReference = start.secondsSinceReference + 36 * 3600});
  const std::lock_guard guard(lock_);
  // A calendar that cannot tell the day's bounds keeps nothing.
  if (start <= instant && instant < end) {
    keptDay_ = KeptDay{.day = *day, .start = start, .end = end, .calendarReadAt = instant};
  } else {
    keptDay_.reset();
  }
  return *day;
}

}  // namespace kestrow::math
