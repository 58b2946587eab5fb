#pragma once

#include <functional>
#include <mutex>

#include "core/math/FormulaDate.h"
#include "core/math/MathError.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"

namespace kestrow::math {

// Where math evaluation reads "now" and the calendar for day arithmetic. One clock is shared
// by evaluations on every thread: the now provider is read and called under the lock; the
// calendar provider is called without it and must itself be safe to call from any thread.
// A clock keeps its two providers for its whole life.
class FormulaClock {
 public:
  using NowProvider = std::function<kf::Date()>;
  using CalendarProvider = std::function<kf::Calendar()>;

  // An empty provider stands for the default: the system's current instant, and a Gregorian
  // calendar in the current time zone, read again on each call so a zone change is followed.
  explicit FormulaClock(NowProvider nowProvider = {}, CalendarProvider calendarProvider = {});

  FormulaClock(const FormulaClock&) = delete;
  FormulaClock& operator=(const FormulaClock&) = delete;

  [[nodiscard]] kf::Date now() const;
  [[nodiscard]] kf::Calendar calendar() const;
  // The current day in the clock's calendar. Fails with "Invalid calendar date" when the
  // instant lies outside the years 1 to 9999, which a real system clock never does.
  [[nodiscard]] MathResult<FormulaDate> today() const;

 private:
  mutable std::mutex lock_;
  NowProvider nowProvider_;
  const CalendarProvider calendarProvider_;
};

}  // namespace kestrow::math
