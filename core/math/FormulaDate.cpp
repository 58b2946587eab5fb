#include "core/math/FormulaDate.h"

#include "platform/base/Number.h"
#include "platform/base/TimeZone.h"

namespace kestrow::math {

namespace {

constexpr int64_t firstYear = 1;
constexpr int64_t lastYear = 9999;
// No count of days larger than this can join two days of the years 1 to 9999. Checked before
// the calendar is asked, whose arithmetic takes 32-bit counts.
constexpr int64_t maxDaySpan = (lastYear - firstYear + 1) * 366;

// Validation runs in UTC so that no time zone can make a day vanish.
const kf::Calendar& utcGregorian() {
  static const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  return calendar;
}

bool isGregorianFamily(const kf::Calendar& calendar) {
  return calendar.kind() == kf::CalendarKind::gregorian ||
         calendar.kind() == kf::CalendarKind::iso8601;
}

// The day fields of an instant, with Gregorian years before year 1 (era BC) counted as out of
// range rather than read as their positive era year.
std::optional<kf::DateComponents> dayFields(kf::Date date, const kf::Calendar& calendar) {
  auto fields = calendar.components(date);
  if (!fields) return std::nullopt;
  if (isGregorianFamily(calendar) && fields->era != 1) return std::nullopt;
  return fields;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int64_t digitsValue(std::string_view digits) {
  int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::optional<FormulaDate> FormulaDate::make(int64_t year, int64_t month, int64_t day) {
  if (year < firstYear || year > lastYear || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  const kf::Calendar& calendar = utcGregorian();
  // The calendar is lenient: 30 February rolls over into March, which the read-back catches.
  const auto instant =
      calendar.date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), 12);
  if (!instant) return std::nullopt;
  const auto fields = dayFields(*instant, calendar);
  if (!fields || fields->year != year || fields->month != month || fields->day != day) {
    return std::nullopt;
  }
  return FormulaDate(year, month, day);
}

std::optional<FormulaDate> FormulaDate::fromDate(kf::Date date, const kf::Calendar& calendar) {
  const auto fields = dayFields(date, calendar);
  if (!fields) return std::nullopt;
  // A Gregorian calendar (with the Julian calendar before the reform, like the validating one)
  // only ever reads real days: the range is all that is left to check.
  if (isGregorianFamily(calendar)) {
    if (fields->year < firstYear || fields->year > lastYear) return std::nullopt;
    return FormulaDate(fields->year, fields->month, fields->day);
  }
  return make(fields->year, fields->month, fields->day);
}

bool FormulaDate::hasISO8601Shape(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(text[i])) return false;
  }
  return true;
}

bool FormulaDate::hasISO8601Shape(kf::TextView text) {
  return text.size() == 10 && hasISO8601Shape(kf::toUtf8(text));
}

std::optional<FormulaDate> FormulaDate::fromIso8601(std::string_view text) {
  if (!hasISO8601Shape(text)) return std::nullopt;
  return make(digitsValue(text.substr(0, 4)), digitsValue(text.substr(5, 2)),
              digitsValue(text.substr(8, 2)));
}

std::optional<FormulaDate> FormulaDate::fromIso8601(kf::TextView text) {
  if (text.size() != 10) return std::nullopt;
  return fromIso8601(std::string_view(kf::toUtf8(text)));
}

std::string FormulaDate::iso8601() const {
  return kf::formatC("%04d-%02d-%02d", static_cast<int>(year_), static_cast<int>(month_),
                     static_cast<int>(day_));
}

MathResult<kf::Date> FormulaDate::date(const kf::Calendar& calendar) const {
  const auto instant =
      calendar.date(static_cast<int>(year_), static_cast<int>(month_), static_cast<int>(day_), 12);
  if (!instant) return mathError("Invalid calendar date");
  return *instant;
}

MathResult<FormulaDate> FormulaDate::adding(int64_t days, const kf::Calendar& calendar) const {
  if (days > maxDaySpan || days < -maxDaySpan) return mathError("Date arithmetic overflow");
  return date(calendar).and_then([&](kf::Date start) -> MathResult<FormulaDate> {
    const auto moved = calendar.adding(kf::CalendarUnit::day, days, start);
    if (!moved) return mathError("Date arithmetic overflow");
    const auto result = fromDate(*moved, calendar);
    if (!result) return mathError("Date arithmetic overflow");
    return *result;
  });
}

MathResult<int64_t> FormulaDate::daysSince(const FormulaDate& other,
                                           const kf::Calendar& calendar) const {
  const auto to = date(calendar);
  if (!to) return kf::unexpected(to.error());
  const auto from = other.date(calendar);
  if (!from) return kf::unexpected(from.error());
  const auto count = calendar.difference(kf::CalendarUnit::day, *from, *to);
  if (!count) return mathError("Date arithmetic failed");
  return *count;
}

}  // namespace kestrow::math
