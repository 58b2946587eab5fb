#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Calendar.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"
#include "platform/base/TimeZone.h"

namespace kf {

// Formats with an ICU date pattern ("yyyy-MM-dd", "EEEE d MMMM") in a locale, time zone and
// calendar. With the defaults the result follows the user (native digits, a non-Gregorian
// year); machine forms pass "en_US_POSIX" and CalendarKind::gregorian.
Text formatDate(Date date, std::string_view pattern,
                const std::string& localeId = currentLocaleId(),
                const TimeZone& zone = TimeZone::current(),
                CalendarKind kind = CalendarKind::current);

// Reads a whole text written with `pattern`, strictly (no lenient rollover); nothing when the
// text does not match or has characters left over. Fields the pattern lacks are the
// calendar's start values (a pattern without time reads midnight).
std::optional<Date> parseDate(TextView text, std::string_view pattern,
                              const std::string& localeId = currentLocaleId(),
                              const TimeZone& zone = TimeZone::current(),
                              CalendarKind kind = CalendarKind::current);

// "yyyy-MM-dd", Gregorian, en_US_POSIX, in the given zone (by default the user's, read now):
// the day stamp written into notes and exports, the same in every locale.
std::string formatDayStamp(Date date, const TimeZone& zone = TimeZone::current());
// Reads a day stamp as the start of that day in the zone.
std::optional<Date> parseDayStamp(std::string_view text,
                                  const TimeZone& zone = TimeZone::current());

// "yyyyMMdd-HHmmss", Gregorian, en_US_POSIX, UTC: a time stamp for file names.
std::string formatCompactTimestamp(Date date);
std::optional<Date> parseCompactTimestamp(std::string_view text);

enum class DateStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

// The locale's own date and/or time form: shortStyle "5/15/26", mediumStyle "May 15, 2026",
// longStyle "May 15, 2026"; time in the same styles. Both none gives an empty text.
Text formatDateStyles(Date date, DateStyle dateStyle, DateStyle timeStyle,
                      const std::string& localeId = currentLocaleId(),
                      const TimeZone& zone = TimeZone::current());

// Which clock the user asked for; twelveHour and twentyFourHour stand for the settings
// values "12h" and "24h".
enum class HourCycle { localeDefault, twelveHour, twentyFourHour };

// The short time of day: "9:05 AM" (en_US rules) for twelveHour, "09:05" (en_GB rules) for
// twentyFourHour, the current locale's form otherwise. The narrow no-break space that ICU
// puts before AM/PM becomes a plain space, so the text matches what users type.
Text formatTimeOfDay(Date date, HourCycle cycle, const TimeZone& zone = TimeZone::current());

// Formats with the locale's best pattern for a skeleton ("jm", "yMMMd", "yMMMdjm").
Text formatSkeleton(Date date, std::string_view skeleton,
                    const std::string& localeId = currentLocaleId(),
                    const TimeZone& zone = TimeZone::current());

enum class RelativeUnitsStyle { abbreviated, full };

// A numeric phrase for `date` as seen from `reference`: "in 2 days", "3 hr. ago", "in 0 sec."
// The unit is the largest one (year, month, week, day, hour, minute, second) whose whole
// count between the two instants in `calendar` is not zero.
Text formatRelative(Date date, Date reference, RelativeUnitsStyle style,
                    const std::string& localeId = currentLocaleId(),
                    const Calendar& calendar = Calendar::current());

}  // namespace kf
