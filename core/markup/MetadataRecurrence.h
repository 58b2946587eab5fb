#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// The value of the "repeat" key: «daily», «every 2 weeks», «weekly until 2025-12-31». A text
// that matches no form keeps its text and has no frequency; reading never fails.
struct MetadataRecurrence {
  enum class Frequency { daily, weekly, monthly, yearly };

  std::optional<Frequency> frequency;
  // Units between occurrences; at least 1.
  int64_t interval = 1;
  // From the text after " until ", any case: an ISO 8601 internet date-time, or a full date
  // read as 00:00 UTC; absent when missing or unreadable.
  std::optional<kf::Date> untilDate;
  // Exactly as passed in, untrimmed.
  kf::Text rawValue;

  bool operator==(const MetadataRecurrence&) const = default;

  static MetadataRecurrence parse(kf::TextView text);

  static constexpr std::array<Frequency, 4> allFrequencies = {
      Frequency::daily, Frequency::weekly, Frequency::monthly, Frequency::yearly};
  // Exact match of a raw value; anything else is nothing.
  static std::optional<Frequency> frequencyFromRawValue(kf::TextView raw);
  // "day"/"days" daily, "week"/"weeks" weekly, "month"/"months" monthly, "year"/"years"
  // yearly; compared exactly, so pass the word lower-cased.
  static std::optional<Frequency> frequencyForUnit(kf::TextView unit);
  static std::optional<kf::Date> parseUntilDate(kf::TextView text);
};

// "daily", "weekly", "monthly", "yearly".
kf::Text rawValue(MetadataRecurrence::Frequency frequency);

}  // namespace kestrow::markup
