/*
 * Turns dates into text and text into dates through ICU. Pattern work goes through patternFormat
 * and the locale's own styles through stylesFormat, each with a small cache per thread, while
 * relative phrases build their formatter anew. Both caches hand out plain pointers that they still
 * own, so a caller must be done with one before it asks the same cache again on that thread.
 * formatSkeleton first lets ICU choose a pattern and then takes the formatDate path. Formatting
 * that fails gives an empty text, and parsing that fails gives no date.
 */
#include "platform/base/DateFormat.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>

#include "platform/base/IcuDate.h"

namespace kf {

namespace {

constexpr const char* posixLocale = "en_US_POSIX";

// With CalendarKind::current the locale is passed on unchanged, so a calendar named in the locale
// id keeps its effect.
icu::Locale localeFor(const std::string& localeId, CalendarKind kind) {
  icu::Locale locale = icudate::makeLocale(localeId);
  if (kind != CalendarKind::current) {
    // Symbols (month names, eras) must come from the Gregorian data, whatever the locale's
    // own calendar is.
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
  }
  return locale;
}

// Makes a formatter, keeping the last few per thread: ICU formatters are costly to build and
// may not be shared between threads.
icu::SimpleDateFormat* patternFormat(std::string_view pattern, const std::string& localeId,
                                     const TimeZone& zone, CalendarKind kind) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
  // Whatever shapes the formatter has to be part of the key; an input left out would let one
  // caller get a formatter built for another's zone or calendar.
  std::string key = std::string(pattern) + '\n' + localeId + '\n' + zone.id() + '\n' +
                    std::to_string(static_cast<int>(kind));
  if (const auto found = cache.find(key); found != cache.end()) return found->second.get();

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = localeFor(localeId, kind);
  auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                        locale, status);
  // A failed build is not cached, so the next call with the same pattern tries again.
  if (U_FAILURE(status)) return nullptr;
  if (kind == CalendarKind::current) {
    // The adopt calls take ownership, hence the release() on the way in.
    format->adoptTimeZone(icudate::makeZone(zone).release());
  } else {
    auto calendar =
        std::make_unique<icu::GregorianCalendar>(icudate::makeZone(zone).release(), locale, status);
    if (U_FAILURE(status)) return nullptr;
    // These two settings decide the week fields of a pattern. 1 January 2027 is a Friday, so its
    // Monday-based week has only three days in 2027, fewer than four, and counts as week 53 of
    // 2026.
    if (kind == CalendarKind::iso8601) {
      calendar->setFirstDayOfWeek(UCAL_MONDAY);
      calendar->setMinimalDaysInFirstWeek(4);
    }
    format->adoptCalendar(calendar.release());
  }
  // The whole cache goes at 32 entries, not just the oldest one. Pointers returned earlier on this
  // thread dangle from here on, so they must not be kept across calls.
  if (cache.size() >= 32) cache.clear();
  return cache.emplace(std::move(key), std::move(format)).first->second.get();
}

// NaN and the infinities name no instant, so formatWith answers them with an empty text before ICU
// sees them.
bool isFormattable(Date date) { return std::isfinite(date.secondsSinceReference); }

Text formatWith(const icu::DateFormat& format, Date date) {
  if (!isFormattable(date)) return {};
  icu::UnicodeString text;
  format.format(icudate::toUDate(date), text);
  return icudate::toText(text);
}

icu::DateFormat::EStyle icuStyle(DateStyle style) {
  switch (style) {
    case DateStyle::none:
      return icu::DateFormat::kNone;
    case DateStyle::shortStyle:
      return icu::DateFormat::kShort;
    case DateStyle::mediumStyle:
      return icu::DateFormat::kMedium;
    case DateStyle::longStyle:
      return icu::DateFormat::kLong;
    case DateStyle::fullStyle:
      return icu::DateFormat::kFull;
  }
  // Reached only by a value outside the enumerators, as the switch covers all the named ones.
  return icu::DateFormat::kNone;
}

// The C and POSIX locales (ICU's en_US_POSIX) keep a 24-hour clock, "%H:%M" in their own time
// format, while ICU gives en_US_POSIX the 12-hour patterns of en_US.
bool isPosixLocale(const icu::Locale& locale) {
  return std::string_view(locale.getVariant()) == "POSIX";
}

// A pattern's 12-hour fields made 24-hour: "h" and "K" become "HH", the day period ("a", "b",
// "B") goes with the spaces before it. Quoted literals ("'at'") stay as they are.
icu::UnicodeString twentyFourHourPattern(const icu::UnicodeString& pattern) {
  // Works on runs of the same letter, because a pattern field is such a run: "h" and "hh" both
  // give one "HH". For example "h:mm a" copies ":", "mm" and the space, then meets "a", which
  // takes the space away again and adds nothing, leaving "HH:mm".
  icu::UnicodeString result;
  bool quoted = false;
  for (int32_t index = 0; index < pattern.length();) {
    const char16_t unit = pattern.charAt(index);
    if (unit == u'\'') {
      // A doubled quote, which stands for a literal apostrophe, flips the flag twice and is copied
      // unchanged, so the state after it is right.
      quoted = !quoted;
      result.append(unit);
      ++index;
      continue;
    }
    if (quoted) {
      result.append(unit);
      ++index;
      continue;
    }
    int32_t end = index;
    while (end < pattern.length() && pattern.charAt(end) == unit) ++end;
    if (unit == u'h' || unit == u'K') {
      result.append(u"HH");
    } else if (unit == u'a' || unit == u'b' || unit == u'B') {
      // Looks back into the result, not the pattern, so it also removes a no-break space that was
      // copied before the day period. Spaces after the day period stay.
      while (!result.isEmpty() && u_isUWhiteSpace(result.char32At(result.length() - 1))) {
        result.truncate(result.length() - 1);
      }
    } else {
      result.append(pattern, index, end - index);
    }
    index = end;
  }
  return result;
}

// The formatter of the locale's own date and time styles, kept per thread as the pattern ones
// are: a timer row formats its time of day at every refresh, and building an ICU formatter for
// each call cost more than the formatting.
const icu::DateFormat* stylesFormat(DateStyle dateStyle, DateStyle timeStyle,
                                    const std::string& localeId, const TimeZone& zone) {
  thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> cache;
  // The styles are part of the key because the same locale and zone can be asked for a date alone,
  // a time alone or both.
  std::string key = std::to_string(static_cast<int>(dateStyle)) + '\n' +
                    std::to_string(static_cast<int>(timeStyle)) + '\n' + localeId + '\n' +
                    zone.id();
  if (const auto found = cache.find(key); found != cache.end()) return found->second.get();

  const icu::Locale locale = icudate::makeLocale(localeId);
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
  // This ICU factory reports failure by a null pointer and not by a status code.
  if (!format) return nullptr;
  // Only a SimpleDateFormat lets its pattern be read and replaced. The change is made before the
  // formatter enters the cache, so later hits get the 24-hour pattern too, and a date-only style
  // is left alone.
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
      simple != nullptr && timeStyle != DateStyle::none && isPosixLocale(locale)) {
    icu::UnicodeString pattern;
    simple->applyPattern(twentyFourHourPattern(simple->toPattern(pattern)));
  }
  format->adoptTimeZone(icudate::makeZone(zone).release());
  if (cache.size() >= 32) cache.clear();
  return cache.emplace(std::move(key), std::move(format)).first->second.get();
}

std::string asciiOf(const Text& text) { return toUtf8(text); }

}  // namespace

Text formatDate(Date date, std::string_view pattern, const std::string& localeId,
                const TimeZone& zone, CalendarKind kind) {
  const auto* format = patternFormat(pattern, localeId, zone, kind);
  return format ? formatWith(*format, date) : Text{};
}

std::optional<Date> parseDate(TextView text, std::string_view pattern, const std::string& localeId,
                              const TimeZone& zone, CalendarKind kind) {
  auto* format = patternFormat(pattern, localeId, zone, kind);
  if (!format) return std::nullopt;
  // The formatter stays in the cache with this setting, which formatDate may then share; leniency
  // bears on reading, not on writing. Without it "2026-02-30" would roll over into March.
  format->setLenient(false);
  const icu::UnicodeString source = icudate::toUnicodeString(text);
  icu::ParsePosition position(0);
  const UDate millis = format->parse(source, position);
  // The error index is -1 when parsing went well. ICU is content with a matching start, so the end
  // must be checked as well: "2026-05-15x" read as "yyyy-MM-dd" stops at 10 of 11 units and is
  // refused.
  if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) {
    return std::nullopt;
  }
  return icudate::fromUDate(millis);
}

// The fixed locale keeps the digits ASCII. A date that is not finite gives an empty string.
std::string formatDayStamp(Date date, const TimeZone& zone) {
  return asciiOf(formatDate(date, "yyyy-MM-dd", posixLocale, zone, CalendarKind::gregorian));
}

std::optional<Date> parseDayStamp(std::string_view text, const TimeZone& zone) {
  return parseDate(toUtf16(text), "yyyy-MM-dd", posixLocale, zone, CalendarKind::gregorian);
}

// Writing and reading both use UTC, so a stamp comes back as the same instant whatever the user's
// zone, except that fractions of a second are lost: 12:00:00.75 is written as 120000 and read back
// as 12:00:00.
std::string formatCompactTimestamp(Date date) {
  return asciiOf(
      formatDate(date, "yyyyMMdd-HHmmss", posixLocale, TimeZone::utc(), CalendarKind::gregorian));
}

std::optional<Date> parseCompactTimestamp(std::string_view text) {
  return parseDate(toUtf16(text), "yyyyMMdd-HHmmss", posixLocale, TimeZone::utc(),
                   CalendarKind::gregorian);
}

Text formatDateStyles(Date date, DateStyle dateStyle, DateStyle timeStyle,
                      const std::string& localeId, const TimeZone& zone) {
  // Answered here so that no formatter without any field is built or cached.
  if (dateStyle == DateStyle::none && timeStyle == DateStyle::none) return {};
  const icu::DateFormat* format = stylesFormat(dateStyle, timeStyle, localeId, zone);
  return format ? formatWith(*format, date) : Text{};
}

Text formatTimeOfDay(Date date, HourCycle cycle, const TimeZone& zone) {
  // The current locale is read at each call, so a change of it takes effect at the next one; the
  // cache key holds the locale id and keeps the results apart.
  const std::string localeId = cycle == HourCycle::twelveHour       ? "en_US"
                               : cycle == HourCycle::twentyFourHour ? "en_GB"
                                                                    : currentLocaleId();
  Text text = formatDateStyles(date, DateStyle::none, DateStyle::shortStyle, localeId, zone);
  for (char16_t& unit : text) {
    // One UTF-16 unit replaces one, so the length stays the same. formatDateStyles itself leaves
    // the narrow space in.
    if (unit == u'\u202F') unit = u' ';
  }
  return text;
}

Text formatSkeleton(Date date, std::string_view skeleton, const std::string& localeId,
                    const TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icudate::makeLocale(localeId);
  // The generator is built at each call; only the formatter for the pattern it picks is cached, by
  // way of formatDate.
  const std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  icu::UnicodeString wanted = icu::UnicodeString::fromUTF8(skeleton);
  // "j" asks for the locale's own clock; the POSIX one is 24-hour.
  if (isPosixLocale(locale)) wanted.findAndReplace(u"j", u"H");
  const icu::UnicodeString pattern = generator->getBestPattern(wanted, status);
  if (U_FAILURE(status)) return {};
  std::string patternUtf8;
  pattern.toUTF8String(patternUtf8);
  return formatDate(date, patternUtf8, localeId, zone, CalendarKind::current);
}

Text formatRelative(Date date, Date reference, RelativeUnitsStyle style,
                    const std::string& localeId, const Calendar& calendar) {
  struct Step {
    CalendarUnit unit;
    URelativeDateTimeUnit icuUnit;
  };
  constexpr std::array steps{
      Step{CalendarUnit::year, UDAT_REL_UNIT_YEAR},
      Step{CalendarUnit::month, UDAT_REL_UNIT_MONTH},
      Step{CalendarUnit::weekOfYear, UDAT_REL_UNIT_WEEK},
      Step{CalendarUnit::day, UDAT_REL_UNIT_DAY},
      Step{CalendarUnit::hour, UDAT_REL_UNIT_HOUR},
      Step{CalendarUnit::minute, UDAT_REL_UNIT_MINUTE},
      Step{CalendarUnit::second, UDAT_REL_UNIT_SECOND},
  };
  // Count down from the largest unit, stepping the start forward by each count, and keep the
  // first unit whose count is not zero.
  int64_t count = 0;
  // The start values cover two instants with no whole unit between them: the loop then finds
  // nothing and the result is zero seconds.
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  // Stays at the reference, since the loop ends at the first count that is not zero. From 10:00 to
  // 12:30 on one day, year to day give 0 and hour gives 2, so the phrase is "in 2 hours" and the
  // half hour is dropped.
  Date from = reference;
  for (const Step& step : steps) {
    const auto difference = calendar.difference(step.unit, from, date);
    // A difference that the calendar cannot give ends in an empty text, not in a smaller unit.
    if (!difference) return {};
    if (*difference != 0) {
      count = *difference;
      unit = step.icuUnit;
      break;
    }
  }

  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(
      icudate::makeLocale(localeId), nullptr,
      style == RelativeUnitsStyle::full ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT,
      UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  // The sign of the count picks the direction, so -3 hours reads "3 hours ago". formatNumeric
  // keeps the number even where the language has a word, giving "in 1 day" and not "tomorrow".
  formatter.formatNumeric(static_cast<double>(count), unit, text, status);
  if (U_FAILURE(status)) return {};
  return icudate::toText(text);
}

}  // namespace kf
