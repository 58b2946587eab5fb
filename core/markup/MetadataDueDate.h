#pragma once

#include <cstdint>
#include <optional>

#include "core/markup/MetadataDateContext.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// A half-open span of instants: `start` included, `end` excluded.
struct DateRange {
  kf::Date start;
  kf::Date end;

  bool operator==(const DateRange&) const = default;
  [[nodiscard]] bool contains(kf::Date date) const { return date >= start && date < end; }
};

// The value of a date key ("due", "when", "deadline"): the text as written and, when it reads
// as a date, the instant it means.
struct MetadataDueDate {
  std::optional<kf::Date> date;
  // The value unchanged, not trimmed.
  kf::Text rawValue;

  bool operator==(const MetadataDueDate&) const = default;

  static MetadataDueDate fromRawValue(
      kf::TextView rawValue, const MetadataDateContext& context = MetadataDateContext::current());

  // Reads, after trimming spaces and tabs: an ISO 8601 internet date-time («2026-05-15T09:00:00Z»);
  // else a numeric year-month-day split at "-" and "/" («2026/5/15»), meaning noon of that day
  // in the context's calendar and zone; else the first English date phrase the date detector
  // finds («tomorrow at 3pm»), resolved against the context's clock.
  static std::optional<kf::Date> parse(
      kf::TextView text, const MetadataDateContext& context = MetadataDateContext::current());

  struct Detected {
    kf::Date date;
    // Only for a date found by the detector: the phrase's UTF-16 range in the trimmed text.
    std::optional<kf::Range> detectorRange;
    // Whether the text gave a time of day, not only a day: an internet date-time, or a phrase
    // with a time («tomorrow at 3pm»). A numeric date or a day phrase means noon and has none.
    bool hasTime = false;

    bool operator==(const Detected&) const = default;
  };
  static std::optional<Detected> parseWithDetectorRange(
      kf::TextView text, const MetadataDateContext& context = MetadataDateContext::current());

  // The date as "yyyy-MM-dd" (Gregorian, fixed digits) in the context's zone; nothing without
  // a date. A numeric date (noon) writes back as the day that was written.
  [[nodiscard]] std::optional<kf::Text> formattedDate(
      const MetadataDateContext& context = MetadataDateContext::current()) const;

  // The day a text denotes (local midnight to the next local midnight), or for the week words
  // "this-week", "next-week", "last-week" (also without the hyphen, any case) that week,
  // Monday to Monday, around `reference`.
  static std::optional<DateRange> dateRange(
      kf::TextView text, kf::Date reference,
      const MetadataDateContext& context = MetadataDateContext::current());

  // Monday 00:00 to the next Monday 00:00 of the week `weekOffset` weeks from the one holding
  // `reference`, in the context's zone.
  static DateRange weekRange(int64_t weekOffset, kf::Date reference,
                             const MetadataDateContext& context = MetadataDateContext::current());

  // Whether the date of `value` lies in the range `query` denotes: nothing when the query is
  // not a range (the caller then compares texts), false when the value has no date.
  static std::optional<bool> valueInRange(
      kf::TextView query, kf::TextView value, kf::Date reference,
      const MetadataDateContext& context = MetadataDateContext::current());
};

}  // namespace kestrow::markup
