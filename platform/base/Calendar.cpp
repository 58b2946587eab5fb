/*
 * Answers calendar questions about instants (fields, day and week starts, sums and differences)
 * with ICU calendars. Each Calendar shares a configured ICU calendar, its prototype, taken from a
 * small process-wide shelf or built on a miss. Methods that set a time or a field work on a clone
 * and convert the result back to a Date. When ICU reports a failure they return nullopt, except
 * startOfDay and startOfWeek, which fall back to the date they were given.
 */
#include "platform/base/Calendar.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include <unicode/gregocal.h>

#include "platform/base/CurrentLocale.h"
#include "platform/base/IcuDate.h"

namespace kf {

// Shared by several Calendars and threads. The const on a Prototype does not reach the ICU
// calendar behind the pointer, so the compiler will not stop a change: clone before setting
// anything.
struct Calendar::Prototype {
  std::unique_ptr<icu::Calendar> calendar;
};

namespace {

std::unique_ptr<icu::Calendar> makeIcuCalendar(CalendarKind kind, const TimeZone& zone,
                                               const std::string& localeId) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar;
  if (kind == CalendarKind::current) {
    calendar.reset(icu::Calendar::createInstance(icudate::makeZone(zone).release(),
                                                 icudate::makeLocale(localeId), status));
  } else {
    // en_US_POSIX carries the plain Gregorian week rules: Sunday first, 1 day.
    calendar = std::make_unique<icu::GregorianCalendar>(icudate::makeZone(zone).release(),
                                                        icu::Locale("en_US_POSIX"), status);
    if (kind == CalendarKind::iso8601) {
      // ISO weeks start on Monday, and week 1 has at least four days in the new year. Friday 1
      // January 2021 has only three days of its week in 2021, so it falls in week 53 of 2020.
      calendar->setFirstDayOfWeek(UCAL_MONDAY);
      calendar->setMinimalDaysInFirstWeek(4);
    }
  }
  if (U_FAILURE(status) || !calendar) {
    // ICU calls return at once when handed a failed status, so it is cleared before the second
    // try. The result is never null, which the methods rely on.
    status = U_ZERO_ERROR;
    calendar = std::make_unique<icu::GregorianCalendar>(icudate::makeZone(zone).release(),
                                                        icu::Locale::getRoot(), status);
  }
  // Out-of-range fields carry over instead of failing: 30 February 2023 becomes 2 March.
  calendar->setLenient(true);
  return calendar;
}

UCalendarDateFields fieldOf(CalendarUnit unit) {
  switch (unit) {
    case CalendarUnit::era:
      return UCAL_ERA;
    case CalendarUnit::year:
      return UCAL_YEAR;
    case CalendarUnit::month:
      return UCAL_MONTH;
    case CalendarUnit::weekOfYear:
      return UCAL_WEEK_OF_YEAR;
    case CalendarUnit::day:
      return UCAL_DATE;
    case CalendarUnit::hour:
      return UCAL_HOUR_OF_DAY;
    case CalendarUnit::minute:
      return UCAL_MINUTE;
    case CalendarUnit::second:
      return UCAL_SECOND;
  }
  return UCAL_DATE;
}

// A clone of the prototype set to `date`, or nothing when ICU cannot hold that instant.
std::unique_ptr<icu::Calendar> at(const icu::Calendar& prototype, Date date) {
  if (!std::isfinite(date.secondsSinceReference)) return nullptr;
  std::unique_ptr<icu::Calendar> calendar(prototype.clone());
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(icudate::toUDate(date), status);
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

std::optional<Date> timeOf(const icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  const UDate millis = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return icudate::fromUDate(millis);
}

}  // namespace

Calendar::Calendar(CalendarKind kind, const TimeZone& zone, const std::string& localeId)
    : kind_(kind), zone_(zone), prototype_([&] {
        // The prototypes made last: a program asks for the same few calendars again and again
        // (each row built, each timer shown), and making one reads the zone's rules and the
        // locale's week data. Two made of the same kind, zone and locale read instants alike,
        // and a prototype is never changed once made. Any thread.
        struct Shelved {
          CalendarKind kind;
          std::string zoneId;
          std::string localeId;
          std::shared_ptr<const Prototype> prototype;
        };
        constexpr size_t capacity = 8;
        // Never destroyed: a worker may still make a calendar while the process exits.
        static auto& mutex = *new std::mutex;
        static auto& shelf = *new std::vector<Shelved>;
        {
          // The lock is not held while a prototype is built, so other threads need not wait. Two
          // threads missing at once may each shelve an equal entry, which costs a slot but changes
          // no answer.
          const std::lock_guard lock(mutex);
          for (const Shelved& shelved : shelf) {
            if (shelved.kind == kind && shelved.zoneId == zone.id() &&
                shelved.localeId == localeId) {
              return shelved.prototype;
            }
          }
        }
        auto prototype = std::make_shared<const Prototype>(
            Prototype{.calendar = makeIcuCalendar(kind, zone, localeId)});
        const std::lock_guard lock(mutex);
        // The first entry is the one shelved longest ago; a hit does not move an entry. Calendars
        // still using the dropped prototype keep it alive through their shared pointer.
        if (shelf.size() >= capacity) shelf.erase(shelf.begin());
        shelf.push_back(
            {.kind = kind, .zoneId = zone.id(), .localeId = localeId, .prototype = prototype});
        return prototype;
      }()) {}

Calendar Calendar::gregorian(const TimeZone& zone) {
  return Calendar(CalendarKind::gregorian, zone, "en_US_POSIX");
}

Calendar Calendar::current() {
  return Calendar(CalendarKind::current, TimeZone::current(), currentLocaleId());
}

Calendar Calendar::iso8601(const TimeZone& zone) {
  return Calendar(CalendarKind::iso8601, zone, "en_US_POSIX");
}

std::string Calendar::identifier() const { return prototype_->calendar->getType(); }

int Calendar::firstWeekday() const {
  UErrorCode status = U_ZERO_ERROR;
  return static_cast<int>(prototype_->calendar->getFirstDayOfWeek(status));
}

int Calendar::minimumDaysInFirstWeek() const {
  return prototype_->calendar->getMinimalDaysInFirstWeek();
}

std::optional<DateComponents> Calendar::components(Date date) const {
  const auto calendar = at(*prototype_->calendar, date);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // All reads share one status: once one fails, the later ones do nothing and the single check
  // below catches it.
  const auto get = [&](UCalendarDateFields field) { return calendar->get(field, status); };
  DateComponents result{
      .era = get(UCAL_ERA),
      .year = get(UCAL_YEAR),
      .month = get(UCAL_MONTH) + 1,
      .day = get(UCAL_DATE),
      .hour = get(UCAL_HOUR_OF_DAY),
      .minute = get(UCAL_MINUTE),
      .second = get(UCAL_SECOND),
      .weekday = get(UCAL_DAY_OF_WEEK),
      .weekOfYear = get(UCAL_WEEK_OF_YEAR),
      .yearForWeekOfYear = get(UCAL_YEAR_WOY),
  };
  if (U_FAILURE(status)) return std::nullopt;
  return result;
}

std::optional<int> Calendar::weekday(Date date) const {
  const auto fields = components(date);
  if (!fields) return std::nullopt;
  return fields->weekday;
}

std::optional<Date> Calendar::date(int year, int month, int day, int hour, int minute, int second,
                                   std::optional<int> era) const {
  std::unique_ptr<icu::Calendar> calendar(prototype_->calendar->clone());
  // The clone carries the time the prototype was made; without clearing, its milliseconds would
  // end up in the result. An era not given is left to ICU's default.
  calendar->clear();
  if (era) calendar->set(UCAL_ERA, *era);
  calendar->set(UCAL_YEAR, year);
  calendar->set(UCAL_MONTH, month - 1);
  calendar->set(UCAL_DATE, day);
  calendar->set(UCAL_HOUR_OF_DAY, hour);
  calendar->set(UCAL_MINUTE, minute);
  calendar->set(UCAL_SECOND, second);
  return timeOf(*calendar);
}

Date Calendar::startOfDay(Date date) const {
  const auto calendar = at(*prototype_->calendar, date);
  if (!calendar) return date;
  // Setting the hour of day keeps the fields resolving by day of month, not by week.
  calendar->set(UCAL_HOUR_OF_DAY, 0);
  calendar->set(UCAL_MINUTE, 0);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  return timeOf(*calendar).value_or(date);
}

Date Calendar::startOfWeek(Date date) const {
  const auto day = weekday(date);
  if (!day) return date;
  // Adding 7 keeps the left side from going negative. With Monday first (2), a Sunday (1) gives (1
  // - 2 + 7) % 7 = 6 days back.
  const int daysBack = (*day - firstWeekday() + 7) % 7;
  return startOfDay(adding(CalendarUnit::day, -daysBack, date).value_or(date));
}

std::optional<Date> Calendar::noon(Date date) const {
  const auto calendar = at(*prototype_->calendar, date);
  if (!calendar) return std::nullopt;
  // Set as a field, not added to midnight: on a day that loses an hour in the early morning,
  // midnight plus 12 hours would be 13:00.
  calendar->set(UCAL_HOUR_OF_DAY, 12);
  calendar->set(UCAL_MINUTE, 0);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  return timeOf(*calendar);
}

std::optional<Date> Calendar::adding(CalendarUnit unit, int64_t amount, Date date) const {
  // ICU takes a 32-bit amount; a plain cast would turn 4294967297 into 1.
  if (amount < std::numeric_limits<int32_t>::min() ||
      amount > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  const auto calendar = at(*prototype_->calendar, date);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // ICU pins the day to the target month: 31 January plus one month is the last day of February.
  // Days keep the clock time, hours count elapsed time.
  calendar->add(fieldOf(unit), static_cast<int32_t>(amount), status);
  if (U_FAILURE(status)) return std::nullopt;
  return timeOf(*calendar);
}

std::optional<int64_t> Calendar::difference(CalendarUnit unit, Date from, Date to) const {
  const auto calendar = at(*prototype_->calendar, from);
  if (!calendar || !std::isfinite(to.secondsSinceReference)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Counts whole units, negative when `to` is earlier: 1 January 10:00 to 3 January 09:00 is 1
  // day. ICU moves the calendar along while counting, so it must be a clone.
  const int32_t count = calendar->fieldDifference(icudate::toUDate(to), fieldOf(unit), status);
  if (U_FAILURE(status)) return std::nullopt;
  return count;
}

}  // namespace kf
