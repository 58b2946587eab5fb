#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "platform/base/Text.h"

namespace kestrow::markup {

// The instant an alarm or since timer names: a clock time, a calendar date or both, with an
// optional name after it («2026-12-25 18:00 Dinner»).
struct TimerInstantSpec {
  // A time of day, every day: hour 0 to 23, minute 0 to 59.
  struct Time {
    int hour = 0;
    int minute = 0;
    bool operator==(const Time&) const = default;
  };
  // The start of one day; always a valid Gregorian date.
  struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const Date&) const = default;
  };
  struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    bool operator==(const DateTime&) const = default;
  };
  using Shape = std::variant<Time, Date, DateTime>;

  Shape shape;
  // Never empty when present.
  std::optional<kf::Text> name;

  bool operator==(const TimerInstantSpec&) const = default;
};

}  // namespace kestrow::markup

// Hashes the shape's case (0, 1, 2 in declaration order), then its numbers, then the name.
template <>
struct std::hash<kestrow::markup::TimerInstantSpec> {
  std::size_t operator()(const kestrow::markup::TimerInstantSpec& spec) const noexcept;
};
