/*
 * Turns a timer's text into a TimerInstantSpec, and a spec into the date a timer counts to or
 * from. parse cuts the text at its first space, tries the head as a date, then as a time, and
 * keeps what follows a recognised form as the name; text that fits no form gives nullopt.
 * targetDate sends clock times to clockTimeTarget, which looks for occurrences around `now` in the
 * calendar's zone, while dates and date-times go straight to the calendar. The only state kept
 * between calls is a pair of UTC calendars, built on first use and then just read.
 */
#include "core/markup/TimerInstantParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/base/Hasher.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace {

// Both views point into the caller's text, so a Split must not outlive it. An absent rest means
// the text had no space; a present rest is never empty.
struct Split {
  kf::TextView head;
  std::optional<kf::TextView> rest;
};

// Head and rest at the first space; none when either would be empty or the rest starts with
// another space.
std::optional<Split> splitFirstToken(kf::TextView text) {
  const std::size_t space = text.find(u' ');
  if (space == kf::TextView::npos) {
    if (text.empty()) return std::nullopt;
    return Split{.head = text};
  }
  const kf::TextView head = text.substr(0, space);
  const kf::TextView rest = text.substr(space + 1);
  if (head.empty() || rest.empty() || rest.front() == u' ') return std::nullopt;
  return Split{.head = head, .rest = rest};
}

bool isAsciiDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The number written by ASCII digits (the caller has checked them).
int digitsValue(kf::TextView digits) {
  // Callers pass one to four digits, so the int cannot overflow: «2026» builds 2, 20, 202, 2026.
  int value = 0;
  for (char16_t unit : digits) value = value * 10 + (unit - u'0');
  return value;
}

// An empty text passes too, so callers fix the lengths before they ask.
bool allDigits(kf::TextView text) { return std::all_of(text.begin(), text.end(), isAsciiDigit); }

// Every accepted character is ASCII, so UTF-16 units stand for the UTF-8 bytes the forms
// are defined on: a token with any other character fails either way.
std::optional<TimerInstantSpec::Time> parseTime(kf::TextView token) {
  if (token.size() != 4 && token.size() != 5) return std::nullopt;
  // Counting from the end leaves exactly two units for the minute and one or two for the hour:
  // «9:05» has size 4 and its colon at 1, «18:00» has size 5 and its colon at 2.
  const std::size_t colon = token.size() - 3;
  if (token[colon] != u':') return std::nullopt;
  const kf::TextView hour = token.substr(0, colon);
  const kf::TextView minute = token.substr(colon + 1);
  if (!allDigits(hour) || !allDigits(minute)) return std::nullopt;
  const TimerInstantSpec::Time time{.hour = digitsValue(hour), .minute = digitsValue(minute)};
  if (time.hour > 23 || time.minute > 59) return std::nullopt;
  return time;
}

// A loose test for tokens that parseTime has refused: a leading digit and a colon anywhere. After
// a date, «24:00» is caught here and fails the whole text, while the «3» of «3 guests» has no
// colon and may begin a name.
bool looksLikeTime(kf::TextView token) {
  return !token.empty() && isAsciiDigit(token.front()) && token.find(u':') != kf::TextView::npos;
}

std::optional<TimerInstantSpec::Date> parseDate(kf::TextView token) {
  // The size is tested first, so that positions 4 and 7 exist when they are read.
  if (token.size() != 10 || token[4] != u'-' || token[7] != u'-') return std::nullopt;
  const kf::TextView year = token.substr(0, 4);
  const kf::TextView month = token.substr(5, 2);
  const kf::TextView day = token.substr(8, 2);
  if (!allDigits(year) || !allDigits(month) || !allDigits(day)) return std::nullopt;
  const TimerInstantSpec::Date date{
      .year = digitsValue(year), .month = digitsValue(month), .day = digitsValue(day)};
  // The calendar rolls 2026-02-30 over into March; reading the fields back catches it.
  static const kf::Calendar gmt = kf::Calendar::gregorian(kf::TimeZone::utc());
  const auto formed = gmt.date(date.year, date.month, date.day);
  if (!formed) return std::nullopt;
  const auto back = gmt.components(*formed);
  if (!back || back->year != date.year || back->month != date.month || back->day != date.day) {
    return std::nullopt;
  }
  return date;
}

bool containsLineBreak(kf::TextView text) {
  for (char32_t scalar : kf::scalars(text)) {
    if (kf::isNewline(scalar)) return true;
  }
  return false;
}

// Copies the characters, so the spec does not depend on the caller's text once parse has returned.
std::optional<kf::Text> nameOf(std::optional<kf::TextView> rest) {
  if (!rest) return std::nullopt;
  return kf::Text(*rest);
}

std::optional<TimerInstantSpec> parseAfterDate(const TimerInstantSpec::Date& date,
                                               std::optional<kf::TextView> rest) {
  if (!rest) return TimerInstantSpec{.shape = date};
  // When the rest is a single token, find gives npos and substr takes the whole of it.
  const kf::TextView timeToken = rest->substr(0, rest->find(u' '));
  if (const auto time = parseTime(timeToken)) {
    const auto split = splitFirstToken(*rest);
    // The token is already known to be a time, so the split can fail here only because a second
    // space follows it, as in «2026-12-25 18:00  Dinner».
    if (!split) return std::nullopt;
    return TimerInstantSpec{.shape = TimerInstantSpec::DateTime{.year = date.year,
                                                                .month = date.month,
                                                                .day = date.day,
                                                                .hour = time->hour,
                                                                .minute = time->minute},
                            .name = nameOf(split->rest)};
  }
  if (looksLikeTime(timeToken)) return std::nullopt;
  return TimerInstantSpec{.shape = date, .name = kf::Text(*rest)};
}

// Calendar steps for clock times. Days are stepped on the Gregorian calendar in the target
// calendar's zone: hours and minutes, and where days begin, are the same in every calendar
// system.

struct CivilDay {
  int year = 0;
  int month = 0;
  int day = 0;
};

enum class RepeatedTime { first, last };

const kf::Calendar& utcCalendar() {
  static const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  return calendar;
}

// Relies on the calendar to roll a day number past the month's end: 31 December plus 1 asks for
// day 32 and comes back as 1 January of the next year. Working in UTC keeps clock changes out of
// the step.
std::optional<CivilDay> civilDayAdding(const CivilDay& day, int days) {
  const auto date = utcCalendar().date(day.year, day.month, day.day + days);
  if (!date) return std::nullopt;
  const auto fields = utcCalendar().components(*date);
  if (!fields) return std::nullopt;
  return CivilDay{.year = fields->year, .month = fields->month, .day = fields->day};
}

// The instant the wall-clock time hour:minute:00 of `day` takes in `zone`. A time repeated
// when the clocks go back has two; `repeated` picks one. A time the clocks skip has none, and
// the same minutes after the gap stand in for it (2:30 becomes 3:30 when 2:00 jumps to 3:00).
std::optional<kf::Date> wallTimeInstant(const CivilDay& day, int hour, int minute,
                                        const kf::TimeZone& zone, RepeatedTime repeated) {
  const auto asUtc = utcCalendar().date(day.year, day.month, day.day, hour, minute);
  if (!asUtc) return std::nullopt;
  // The wall time is first read as if it were UTC; subtracting the zone's offset then gives the
  // real instant. With an offset of 3600, 12:00 is 43200 seconds into the day and becomes 39600,
  // which is 11:00 UTC.
  const double local = asUtc->secondsSinceReference;
  std::vector<int> offsets;
  // Probing a day to either side brings in both the old and the new offset when the clocks change
  // near this time. On an ordinary day the three probes agree, and unique leaves one offset.
  for (double probe : {local - 86400.0, local, local + 86400.0}) {
    offsets.push_back(zone.offsetSeconds(kf::Date{.secondsSinceReference = probe}));
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<double> instants;
  for (int offset : offsets) {
    const kf::Date candidate{.secondsSinceReference = local - offset};
    // An offset counts only if the zone really has it at the instant it leads to. When 1:30 is
    // repeated as the offset goes from -14400 to -18000, both pass and give instants 3600 seconds
    // apart; for a skipped time neither passes.
    if (zone.offsetSeconds(candidate) == offset)
      instants.push_back(candidate.secondsSinceReference);
  }
  if (instants.empty()) {
    // Skipped: read with the offset from before the jump, which is the smaller one.
    return kf::Date{.secondsSinceReference = local - offsets.front()};
  }
  std::sort(instants.begin(), instants.end());
  return kf::Date{.secondsSinceReference =
                      repeated == RepeatedTime::first ? instants.front() : instants.back()};
}

// The latest (or, forward, the first) occurrence of hour:minute:00 strictly before (after)
// `now`. Every day has an occurrence, so three days always suffice.
std::optional<kf::Date> nearestOccurrence(int hour, int minute, kf::Date now,
                                          const kf::TimeZone& zone, bool forward) {
  // Today is the zone's day, not UTC's: at 23:00 UTC a zone with offset 7200 is already in the
  // next day.
  const auto fields = kf::Calendar::gregorian(zone).components(now);
  if (!fields) return std::nullopt;
  const CivilDay today{.year = fields->year, .month = fields->month, .day = fields->day};
  const int step = forward ? 1 : -1;
  const RepeatedTime repeated = forward ? RepeatedTime::first : RepeatedTime::last;
  // Visits 0, 1, 2 going forward and 0, -1, -2 going back; testing with != against a signed bound
  // lets one loop serve both directions.
  for (int days = 0; days != 3 * step; days += step) {
    const auto day = civilDayAdding(today, days);
    if (!day) return std::nullopt;
    const auto instant = wallTimeInstant(*day, hour, minute, zone, repeated);
    if (!instant) return std::nullopt;
    if (forward ? *instant > now : *instant < now) return instant;
  }
  return std::nullopt;
}

// Rounds in local time, so the result is right even for a zone whose offset is not a whole number
// of minutes. floor also goes down for instants before the reference: -30 seconds becomes -60,
// where a cast to an integer would give 0.
kf::Date startOfMinute(kf::Date now, const kf::TimeZone& zone) {
  const double offset = zone.offsetSeconds(now);
  const double local = now.secondsSinceReference + offset;
  return kf::Date{.secondsSinceReference = std::floor(local / 60.0) * 60.0 - offset};
}

std::optional<kf::Date> clockTimeTarget(const TimerInstantSpec::Time& time, TimerMode mode,
                                        kf::Date now, const kf::Calendar& calendar) {
  if (mode == TimerMode::once || mode == TimerMode::repeating) return std::nullopt;
  const auto fields = calendar.components(now);
  if (!fields) return std::nullopt;
  const kf::TimeZone& zone = calendar.timeZone();
  const std::optional<kf::Date> candidate =
      fields->hour == time.hour && fields->minute == time.minute
          ? std::optional<kf::Date>(startOfMinute(now, zone))
          : nearestOccurrence(time.hour, time.minute, now, zone, false);
  if (mode == TimerMode::since) return candidate;
  // An alarm stays on its firing minute, which the views show as just fired.
  if (candidate && now.secondsSince(*candidate) < 60.0) return candidate;
  // Reached once the last occurrence is at least 60 seconds old: at 9:31:00 an alarm for 9:30
  // moves on to tomorrow's.
  return nearestOccurrence(time.hour, time.minute, now, zone, true);
}

bool countsToInstant(TimerMode mode) {
  return mode == TimerMode::alarm || mode == TimerMode::since;
}

}  // namespace

std::optional<TimerInstantSpec> TimerInstantParser::parse(kf::TextView text) {
  if (text.empty()) return std::nullopt;
  if (kf::trimmedWhitespaceAndNewlinesView(text).size() != text.size()) return std::nullopt;
  // The trim test above sees only the two ends, so a line break in the middle of a name needs this
  // scan.
  if (containsLineBreak(text)) return std::nullopt;
  const auto split = splitFirstToken(text);
  if (!split) return std::nullopt;
  // A date token has ten units and a time token four or five, so no head can fit both.
  if (const auto date = parseDate(split->head)) return parseAfterDate(*date, split->rest);
  if (const auto time = parseTime(split->head)) {
    return TimerInstantSpec{.shape = *time, .name = nameOf(split->rest)};
  }
  return std::nullopt;
}

std::optional<kf::Date> TimerInstantParser::targetDate(const TimerInstantSpec& spec, TimerMode mode,
                                                       kf::Date now, const kf::Calendar& calendar) {
  // Clock times leave before the mode test below, since clockTimeTarget turns away once and
  // repeating itself.
  if (const auto* time = std::get_if<TimerInstantSpec::Time>(&spec.shape)) {
    return clockTimeTarget(*time, mode, now, calendar);
  }
  if (!countsToInstant(mode)) return std::nullopt;
  if (const auto* date = std::get_if<TimerInstantSpec::Date>(&spec.shape)) {
    return calendar.date(date->year, date->month, date->day);
  }
  // DateTime is the one case left after the two get_if tests.
  const auto& dateTime = std::get<TimerInstantSpec::DateTime>(spec.shape);
  return calendar.date(dateTime.year, dateTime.month, dateTime.day, dateTime.hour, dateTime.minute);
}

std::optional<kf::Date> TimerInstantParser::targetDate(const TimerInstantSpec& spec, TimerMode mode,
                                                       const kf::Clock& clock,
                                                       const kf::Calendar& calendar) {
  return targetDate(spec, mode, clock.now(), calendar);
}

}  // namespace kestrow::markup

// Has to agree with the spec's operator==: equal specs must feed equal values, so nothing that
// equality ignores may be mixed in here. Being noexcept, an exception thrown while hashing would
// end the program.
std::size_t std::hash<kestrow::markup::TimerInstantSpec>::operator()(
    const kestrow::markup::TimerInstantSpec& spec) const noexcept {
  using Spec = kestrow::markup::TimerInstantSpec;
  kf::Hasher hasher;
  hasher.combineInt(static_cast<int64_t>(spec.shape.index()));
  std::visit(
      [&](const auto& shape) {
        using Shape = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<Shape, Spec::Time>) {
          for (int n : {shape.hour, shape.minute}) hasher.combineInt(n);
        } else if constexpr (std::is_same_v<Shape, Spec::Date>) {
          for (int n : {shape.year, shape.month, shape.day}) hasher.combineInt(n);
        } else {
          for (int n : {shape.year, shape.month, shape.day, shape.hour, shape.minute}) {
            hasher.combineInt(n);
          }
        }
      },
      spec.shape);
  hasher.combineOptional(spec.name,
                         [](kf::Hasher& h, const kf::Text& name) { h.combineText(name); });
  return static_cast<std::size_t>(hasher.finish());
}
