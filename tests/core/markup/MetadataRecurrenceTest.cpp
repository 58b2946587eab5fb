/*
 * Reads recurrence texts into a frequency, an interval and an end date, and checks what is left
 * when a part can't be read. parse returns a value even for unreadable text: it then has no
 * frequency and an interval of 1, and the raw text is kept as written.
 */
#include <optional>

#include <gtest/gtest.h>

#include "core/markup/MetadataRecurrence.h"
#include "platform/base/Iso8601.h"

namespace {

using kestrow::markup::MetadataRecurrence;
using Frequency = MetadataRecurrence::Frequency;

// Dereferences the parsed date unchecked, so the argument must be a literal that is known to read
// as ISO 8601.
kf::Date at(const char* iso) { return *kf::parseIso8601(iso); }

TEST(MetadataRecurrence, readsFrequencyIntervalAndEnd) {
  struct Case {
    const char16_t* text;
    std::optional<Frequency> frequency;
    int64_t interval;
    std::optional<kf::Date> until;
  };
  // The interval must be a whole number above zero that fits 64 bits, with a plus sign allowed;
  // otherwise the frequency is dropped too and the interval falls back to 1. Runs of spaces
  // separate words, but a tab doesn't. The end date is read apart from the rest: a bad date leaves
  // daily standing, and fortnightly still keeps its date. The marker needs text before it, so
  // until 2025-01-01 alone gives no end.
  const Case cases[] = {
      {u"Daily", Frequency::daily, 1, std::nullopt},
      {u"WEEKLY", Frequency::weekly, 1, std::nullopt},
      {u"every week", Frequency::weekly, 1, std::nullopt},
      {u"every 2 weeks", Frequency::weekly, 2, std::nullopt},
      {u"every +3 months", Frequency::monthly, 3, std::nullopt},
      {u"Every 10 Years", Frequency::yearly, 10, std::nullopt},
      {u"every  2   weeks", Frequency::weekly, 2, std::nullopt},
      {u"every\t2 weeks", std::nullopt, 1, std::nullopt},
      {u"every 0 days", std::nullopt, 1, std::nullopt},
      {u"every -1 days", std::nullopt, 1, std::nullopt},
      {u"every two weeks", std::nullopt, 1, std::nullopt},
      {u"every 2 fortnights", std::nullopt, 1, std::nullopt},
      {u"every 99999999999999999999 days", std::nullopt, 1, std::nullopt},
      {u"every other week", std::nullopt, 1, std::nullopt},
      {u"biweekly", std::nullopt, 1, std::nullopt},
      {u"weekly until 2025-12-31", Frequency::weekly, 1, at("2025-12-31T00:00:00Z")},
      {u"every 2 weeks UNTIL 2025-06-30T09:00:00Z", Frequency::weekly, 2,
       at("2025-06-30T09:00:00Z")},
      {u"daily until tomorrow", Frequency::daily, 1, std::nullopt},
      {u"until 2025-01-01", std::nullopt, 1, std::nullopt},
      {u"yearly until ", std::nullopt, 1, std::nullopt},
      {u"fortnightly until 2025-01-01", std::nullopt, 1, at("2025-01-01T00:00:00Z")},
      // Lower-casing "İ" adds a code unit; the cut still lands on the marker.
      {u"İ until 2025-01-01", std::nullopt, 1, at("2025-01-01T00:00:00Z")},
      {u"", std::nullopt, 1, std::nullopt},
      {u" \t ", std::nullopt, 1, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    const auto recurrence = MetadataRecurrence::parse(test.text);
    EXPECT_EQ(recurrence.frequency, test.frequency);
    EXPECT_EQ(recurrence.interval, test.interval);
    EXPECT_EQ(recurrence.untilDate, test.until);
    EXPECT_EQ(recurrence.rawValue, test.text);
  }
}

TEST(MetadataRecurrence, endDateKeepsItsOwnCase) {
  // A lower-cased "T"/"Z" would not read: the end date is cut from the original text.
  EXPECT_EQ(MetadataRecurrence::parse(u"Daily Until 2025-06-30T09:00:00Z").untilDate,
            at("2025-06-30T09:00:00Z"));
}

TEST(MetadataRecurrence, frequencyRawValuesRoundTrip) {
  for (const Frequency frequency : MetadataRecurrence::allFrequencies) {
    EXPECT_EQ(MetadataRecurrence::frequencyFromRawValue(kestrow::markup::rawValue(frequency)),
              frequency);
  }
  // Neither lookup accepts the capital letter, while parse reads Daily, so text must be
  // lower-cased before it gets here.
  EXPECT_EQ(MetadataRecurrence::frequencyFromRawValue(u"Daily"), std::nullopt);
  EXPECT_EQ(MetadataRecurrence::frequencyForUnit(u"Days"), std::nullopt);
}

}  // namespace
