/*
 * Reads date values into instants and widens them into day or week ranges for comparison. All
 * reading happens in `parseWithDetectorRange`; the other readers reach it through `parse`, so a
 * stored value and a query are understood by the same rules. Results depend on the context's
 * clock, calendar and zone, so one comparison should use one context throughout.
 */
#include "core/markup/MetadataDueDate.h"

#include <array>
#include <vector>

#include "platform/base/CaseFold.h"
#include "platform/base/DateDetector.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Iso8601.h"
#include "platform/base/Number.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {
namespace {

std::optional<kf::Date> parseNumericDate(kf::TextView text, const MetadataDateContext& context) {
  std::vector<kf::TextView> pieces;
  size_t start = 0;
  // Runs one step past the end so that the last piece is closed like the others: «2026/5/15» gives
  // 2026, 5 and 15.
  for (size_t index = 0; index <= text.size(); ++index) {
    if (index == text.size() || text[index] == u'-' || text[index] == u'/') {
      // «2026--05/15» splits like «2026-05-15»: empty pieces are dropped.
      if (index > start) pieces.push_back(text.substr(start, index - start));
      start = index + 1;
    }
  }
  if (pieces.size() != 3) return std::nullopt;
  std::array<int64_t, 3> fields{};
  for (size_t index = 0; index < 3; ++index) {
    const auto value = kf::parseInt64(pieces[index]);
    if (!value) return std::nullopt;
    fields[index] = *value;
  }
  const auto [year, month, day] = fields;
  // The year must come first: «15/05/2026» fails here, with 15 as its year. The bounds also ensure
  // that the casts to int below lose nothing.
  if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  // Noon: the day survives any later shift of the user's zone by up to eleven hours, and a
  // day past the month's end («2026-02-31») rolls over in the calendar.
  return context.calendar.date(static_cast<int>(year), static_cast<int>(month),
                               static_cast<int>(day), 12);
}

std::optional<kf::Date> parseInternetDateTime(kf::TextView text) {
  return kf::parseIso8601(kf::toUtf8(text));
}

// Compares the whole text, so the caller must trim it first.
std::optional<int64_t> weekOffsetOfWord(kf::TextView text) {
  const kf::Text word = kf::lowerDefault(text);
  if (word == u"next-week" || word == u"nextweek") return 1;
  if (word == u"last-week" || word == u"lastweek") return -1;
  if (word == u"this-week" || word == u"thisweek") return 0;
  return std::nullopt;
}

}  // namespace

MetadataDueDate MetadataDueDate::fromRawValue(kf::TextView rawValue,
                                              const MetadataDateContext& context) {
  return MetadataDueDate{.date = parse(rawValue, context), .rawValue = kf::Text(rawValue)};
}

std::optional<kf::Date> MetadataDueDate::parse(kf::TextView text,
                                               const MetadataDateContext& context) {
  const auto detected = parseWithDetectorRange(text, context);
  if (!detected) return std::nullopt;
  return detected->date;
}

// The readers run from strictest to loosest, and the first success wins. The detector is therefore
// built only for text that is neither a date-time nor a numeric date.
std::optional<MetadataDueDate::Detected> MetadataDueDate::parseWithDetectorRange(
    kf::TextView text, const MetadataDateContext& context) {
  const kf::TextView trimmed = kf::trimmedView(text);
  if (auto date = parseInternetDateTime(trimmed)) {
    return Detected{.date = *date, .detectorRange = std::nullopt, .hasTime = true};
  }
  if (auto date = parseNumericDate(trimmed, context)) {
    return Detected{.date = *date, .detectorRange = std::nullopt};
  }
  if (trimmed.empty()) return std::nullopt;
  const kf::DateDetector detector(*context.clock, context.calendar);
  // Returns in its first pass, so later phrases are ignored; with no match the loop is skipped.
  for (const kf::DateDetectorMatch& match : detector.matches(trimmed)) {
    return Detected{.date = match.date, .detectorRange = match.range, .hasTime = match.hasTime};
  }
  return std::nullopt;
}

// Use the zone the date was read in: noon UTC formatted in a zone 13 hours ahead is already the
// next day.
std::optional<kf::Text> MetadataDueDate::formattedDate(const MetadataDateContext& context) const {
  if (!date) return std::nullopt;
  return kf::toUtf16(kf::formatDayStamp(*date, context.timeZone()));
}

std::optional<DateRange> MetadataDueDate::dateRange(kf::TextView text, kf::Date reference,
                                                    const MetadataDateContext& context) {
  const kf::TextView trimmed = kf::trimmedView(text);
  if (auto date = parse(trimmed, context)) {
    // Any time of day is dropped here: in a UTC zone «2026-05-15T09:00:00Z» covers midnight of the
    // 15th to midnight of the 16th. If the calendar cannot add a day, the range is empty and
    // contains nothing.
    const kf::Date start = context.calendar.startOfDay(*date);
    // One calendar day, so a daylight-saving day is 23 or 25 hours long.
    const kf::Date end = context.calendar.adding(kf::CalendarUnit::day, 1, start).value_or(start);
    return DateRange{.start = start, .end = end};
  }
  // Week words are tried only when the text did not read as a date, and only they use `reference`;
  // a phrase such as «tomorrow» follows the context's clock.
  if (auto offset = weekOffsetOfWord(trimmed)) return weekRange(*offset, reference, context);
  return std::nullopt;
}

DateRange MetadataDueDate::weekRange(int64_t weekOffset, kf::Date reference,
                                     const MetadataDateContext& context) {
  const kf::Calendar calendar = kf::Calendar::iso8601(context.timeZone());
  const int weekday = calendar.weekday(reference).value_or(2);
  // Weekdays count from Sunday as 1, so Monday is 2: Wednesday (4) goes back 2 days and Sunday (1)
  // goes back 6. Adding 7 keeps the remainder from being negative.
  const int daysBackToMonday = (weekday - 2 + 7) % 7;
  const kf::Date monday =
      calendar.adding(kf::CalendarUnit::day, -daysBackToMonday, reference).value_or(reference);
  const kf::Date mondayStart = calendar.startOfDay(monday);
  // For Wednesday 2026-05-20 and an offset of 1, the Monday is May 18, the start May 25 and the
  // end June 1.
  const kf::Date start =
      calendar.adding(kf::CalendarUnit::day, weekOffset * 7, mondayStart).value_or(mondayStart);
  const kf::Date end = calendar.adding(kf::CalendarUnit::day, 7, start).value_or(start);
  return DateRange{.start = start, .end = end};
}

std::optional<bool> MetadataDueDate::valueInRange(kf::TextView query, kf::TextView value,
                                                  kf::Date reference,
                                                  const MetadataDateContext& context) {
  const auto range = dateRange(query, reference, context);
  if (!range) return std::nullopt;
  const auto date = parse(value, context);
  // A numeric value means noon, so it falls inside the range of its own day.
  return date && range->contains(*date);
}

}  // namespace kestrow::markup
