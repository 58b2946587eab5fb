/*
 * Converts between Date and two ISO 8601 texts, a date with time and a date alone, with integer
 * calendar arithmetic in UTC. Formatting floors the date to whole seconds, splits them into a day
 * number and a second of the day, and turns the day number into year, month and day. Parsing goes
 * the other way: it checks length, separators and ranges, then adds up the seconds and removes the
 * zone offset.
 */
#include "platform/base/Iso8601.h"

#include <cmath>
#include <cstdint>

#include "platform/base/Number.h"

namespace kf {

namespace {

constexpr int64_t secondsPerDay = 86400;

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar (H. Hinnant's method).
constexpr int64_t daysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, so the leap day comes last and month lengths follow one formula.
  // 1970-01-01 becomes year 1969, era 4, day 135080 of the era: 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero, so negative years are shifted first to round down: year -1
  // gives era -1 and yearOfEra 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDay {
  int64_t year;
  int month;
  int day;
};

constexpr CivilDay civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // Leap days are taken out before dividing by 365. The last day of an era, 146096, gives (146096
  // - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // January and February end the March-based year, so they belong to the next calendar year.
  return {.year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0), .month = month, .day = day};
}

constexpr bool isLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, since it indexes the table.
constexpr int daysInMonth(int64_t year, int month) {
  constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// A fixed-width run of ASCII digits at `offset`, or -1.
int digitsAt(std::string_view text, size_t offset, size_t width) {
  if (offset + width > text.size()) return -1;
  int value = 0;
  for (size_t i = offset; i < offset + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Seconds since 1970 of a "yyyy-MM-dd" at the start of `text`, or nothing.
std::optional<int64_t> readFullDate(std::string_view text) {
  const int year = digitsAt(text, 0, 4);
  const int month = digitsAt(text, 5, 2);
  const int day = digitsAt(text, 8, 2);
  // The order matters: a day of at least 1 proves the text has 10 characters before it is indexed,
  // and the month is checked before daysInMonth uses it.
  if (year < 0 || month < 1 || month > 12 || day < 1 || text[4] != '-' || text[7] != '-' ||
      day > daysInMonth(year, month)) {
    return std::nullopt;
  }
  return daysFromCivil(year, month, day) * secondsPerDay;
}

struct SplitTime {
  int64_t days;
  int64_t secondOfDay;
};

// Rounds down before 1970 too: -0.5 becomes -1, which is day -1, second 86399, or
// 1969-12-31T23:59:59.
SplitTime splitUnixSeconds(double unixSeconds) {
  const auto whole = static_cast<int64_t>(std::floor(unixSeconds));
  const int64_t days = (whole >= 0 ? whole : whole - (secondsPerDay - 1)) / secondsPerDay;
  return {.days = days, .secondOfDay = whole - days * secondsPerDay};
}

std::string yearText(int64_t year) {
  // The sign stays outside the padding, so -5 gives "-0005". Years outside 0 to 9999 make the text
  // longer than the parsers accept.
  return year < 0 ? formatC("-%04lld", static_cast<long long>(-year))
                  : formatC("%04lld", static_cast<long long>(year));
}

// Beyond some millions of years the whole seconds no longer fit the arithmetic; such dates
// have no text form.
bool isWritable(Date date) { return std::fabs(date.secondsSinceReference) < 1e14; }

}  // namespace

std::string formatIso8601(Date date) {
  // NaN fails the comparison as well and gives an empty text.
  if (!isWritable(date)) return {};
  const SplitTime split = splitUnixSeconds(date.unixTime());
  const CivilDay day = civilFromDays(split.days);
  return yearText(day.year) + formatC("-%02d-%02dT%02d:%02d:%02dZ", day.month, day.day,
                                      static_cast<int>(split.secondOfDay / 3600),
                                      static_cast<int>(split.secondOfDay / 60 % 60),
                                      static_cast<int>(split.secondOfDay % 60));
}

std::optional<Date> parseIso8601(std::string_view text) {
  // "yyyy-MM-ddTHH:mm:ss" is 19 characters; then "Z" or "±hh:mm".
  if (text.size() != 20 && text.size() != 25) return std::nullopt;
  const auto day = readFullDate(text);
  const int hour = digitsAt(text, 11, 2);
  const int minute = digitsAt(text, 14, 2);
  const int second = digitsAt(text, 17, 2);
  // A leap second, written as 60, is refused.
  if (!day || text[10] != 'T' || text[13] != ':' || text[16] != ':' || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  int64_t offset = 0;
  if (text.size() == 20) {
    if (text[19] != 'Z') return std::nullopt;
  } else {
    const char sign = text[19];
    const int offsetHours = digitsAt(text, 20, 2);
    const int offsetMinutes = digitsAt(text, 23, 2);
    if ((sign != '+' && sign != '-') || text[22] != ':' || offsetHours < 0 || offsetHours > 23 ||
        offsetMinutes < 0 || offsetMinutes > 59) {
      return std::nullopt;
    }
    offset = (sign == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
  }
  // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00:00+02:00 becomes
  // 10:00:00Z.
  const int64_t unixSeconds = *day + hour * 3600 + minute * 60 + second - offset;
  return Date::fromUnix(static_cast<double>(unixSeconds));
}

std::string formatIsoFullDate(Date date) {
  if (!isWritable(date)) return {};
  const CivilDay day = civilFromDays(splitUnixSeconds(date.unixTime()).days);
  return yearText(day.year) + formatC("-%02d-%02d", day.month, day.day);
}

std::optional<Date> parseIsoFullDate(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  const auto day = readFullDate(text);
  if (!day) return std::nullopt;
  // The result is midnight UTC at the start of that day.
  return Date::fromUnix(static_cast<double>(*day));
}

}  // namespace kf
