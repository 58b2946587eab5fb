#pragma once

#include <optional>
#include <variant>

#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// The value of the "remind" key: an absolute time or an offset from the moment the reminder
// is attached to.
struct MetadataAlarm {
  struct Absolute {
    kf::Date date;
    bool operator==(const Absolute&) const = default;
  };
  struct RelativeOffset {
    // Negative is before the moment, positive after.
    double seconds = 0;
    bool operator==(const RelativeOffset&) const = default;
  };
  using Kind = std::variant<Absolute, RelativeOffset>;

  std::optional<Kind> kind;
  // The value unchanged.
  kf::Text rawValue;

  bool operator==(const MetadataAlarm&) const = default;

  static MetadataAlarm fromRawValue(kf::TextView rawValue);

  // «-1h», «+2d», «- 15m» and «-30» (minutes) are offsets; «2026-05-20T09:00:00Z» and
  // «2026-05-20» (00:00 UTC) are absolute. Relative words («tomorrow») are not read.
  static std::optional<Kind> parseKind(kf::TextView text);
};

}  // namespace kestrow::markup
