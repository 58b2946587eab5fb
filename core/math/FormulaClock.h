#pragma once

#include <functional>
#include <mutex>
#include <optional>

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

  // How long a day read by `today` is kept without reading the calendar again, in seconds of
  // the clock's own time: a change of the host's time zone shows within that long.
  static constexpr double calendarRecheckSeconds = 1;

  [[nodiscard]] kf::Date now() const;
  [[nodiscard]] kf::Calendar calendar() const;
  // The current day in the clock's calendar. Fails with "Invalid calendar date" when the
  // instant lies outside the years 1 to 9999, which a real system clock never does. The day
  // read last is kept while the instant stays inside it and within `calendarRecheckSeconds`
  // after its calendar was read: reading the host's zone and making a calendar cost far more
  // than the comparisons, and tables ask for the day at every build.
  [[nodiscard]] MathResult<FormulaDate> today() const;

 private:
  // A day and the instants it spans in the calendar it was read in, [start, end).
  struct KeptDay {
    FormulaDate day;
    kf::Date start;
    kf::Date end;
    kf::Date calendarReadAt;
  };

  [[nodiscard]] std::optional<FormulaDate> keptDayAt(kf::Date instant) const;

  mutable std::mutex lock_;
  NowProvider nowProvider_;
  const CalendarProvider calendarProvider_;
  // Guarded by `lock_`.
  mutable std::optional<KeptDay> keptDay_;
};

}  // namespace kestrow::math
