#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/base/TimeZone.h"

namespace kf {

enum class CalendarKind {
  // Gregorian; weeks start on Sunday and the first week needs 1 day, whatever the locale.
  gregorian,
  // The calendar system and week rules of the locale (possibly Buddhist, Japanese, …).
  current,
  // Gregorian with ISO 8601 weeks: Monday first, the first week needs 4 days.
  iso8601,
};

enum class CalendarUnit { era, year, month, weekOfYear, day, hour, minute, second };

// The fields of an instant read in a calendar and time zone. Months and days count from 1;
// weekdays run 1 (Sunday) to 7 (Saturday) whatever the first weekday is.
struct DateComponents {
  int era = 0;
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;
  int weekOfYear = 0;
  // The year a week-of-year belongs to: 2027-01-01 is in week 53 of 2026 under ISO rules.
  int yearForWeekOfYear = 0;

  bool operator==(const DateComponents&) const = default;
};

// A calendar bound to a time zone: reads instants as calendar fields and does calendar
// arithmetic. A value: copies share the immutable ICU prototype, and every call works on its
// own clone, so one Calendar may be used from several threads at once.
class Calendar {
 public:
  Calendar(CalendarKind kind, const TimeZone& zone, const std::string& localeId);

  static Calendar gregorian(const TimeZone& zone = TimeZone::current());
  // The current locale's calendar in the current time zone, both read now.
  static Calendar current();
  static Calendar iso8601(const TimeZone& zone = TimeZone::current());

  [[nodiscard]] CalendarKind kind() const { return kind_; }
  [[nodiscard]] const TimeZone& timeZone() const { return zone_; }
  // The ICU calendar type: "gregorian", "buddhist", "japanese", …
  [[nodiscard]] std::string identifier() const;
  // 1 = Sunday … 7 = Saturday.
  [[nodiscard]] int firstWeekday() const;
  [[nodiscard]] int minimumDaysInFirstWeek() const;

  // Nothing when the instant is outside what the calendar can represent (or not a number).
  [[nodiscard]] std::optional<DateComponents> components(Date date) const;
  [[nodiscard]] std::optional<int> weekday(Date date) const;

  // The instant of a wall-clock time. Out-of-range fields roll over (February 31 is March 3
  // or 2); a time skipped by a daylight-saving change reads as if the change had not happened
  // yet, so it lands after the gap. `era` keeps the calendar's default when absent.
  [[nodiscard]] std::optional<Date> date(int year, int month, int day, int hour = 0, int minute = 0,
                                         int second = 0,
                                         std::optional<int> era = std::nullopt) const;

  // The first moment of the date's day (midnight, or the first instant after a gap when
  // midnight does not exist that day); the date itself when the calendar cannot tell.
  [[nodiscard]] Date startOfDay(Date date) const;
  // Start of the day that begins the date's week under this calendar's week rules.
  [[nodiscard]] Date startOfWeek(Date date) const;
  // Noon of the date's day: day arithmetic from noon never meets a daylight-saving gap.
  [[nodiscard]] std::optional<Date> noon(Date date) const;

  // Calendar arithmetic keeping the wall-clock time: one day after 12:00 is 12:00 the next
  // day even across a daylight-saving change (23 or 25 hours later); one month after
  // January 31 is the last day of February. Nothing when the result is unrepresentable.
  [[nodiscard]] std::optional<Date> adding(CalendarUnit unit, int64_t amount, Date date) const;

  // Whole units from `from` to `to` (negative when `to` is earlier), counted as `adding`
  // would step; nothing when the count does not fit.
  [[nodiscard]] std::optional<int64_t> difference(CalendarUnit unit, Date from, Date to) const;

 private:
  struct Prototype;
  CalendarKind kind_;
  TimeZone zone_;
  std::shared_ptr<const Prototype> prototype_;
};

}  // namespace kf
