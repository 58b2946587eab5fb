#pragma once

#include <optional>

#include "platform/base/Text.h"

namespace kestrow::markup {

// The value of the "duration" key: the text as written and, when it reads, its length.
struct MetadataDuration {
  std::optional<double> seconds;
  // The value unchanged.
  kf::Text rawValue;

  bool operator==(const MetadataDuration&) const = default;

  static MetadataDuration fromRawValue(kf::TextView rawValue);

  // Day terms («2d», «1.5 days») anywhere in the text, plus whatever the timer duration reader
  // makes of the rest («3h», «30» as minutes). Text after a day term that does not read is
  // ignored («2d junk» is two days); a leading "-" or a zero total is nothing.
  static std::optional<double> parseSeconds(kf::TextView text);
};

}  // namespace kestrow::markup
