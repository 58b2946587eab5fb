#pragma once

#include <compare>

#include <time.h>

namespace kf {

// An instant: seconds since 2001-01-01T00:00:00Z, fraction kept. Unix time is this plus
// 978307200. A plain value; compares by the number.
struct Date {
  // Seconds from 1970-01-01T00:00:00Z to the reference date.
  static constexpr double unixEpochOffset = 978307200.0;

  double secondsSinceReference = 0;

  auto operator<=>(const Date&) const = default;

  // The system's wall clock now, to the microsecond. Code that tests must control takes a
  // kf::Clock instead.
  static Date now();
  static constexpr Date fromUnix(double unixSeconds) {
    return Date{.secondsSinceReference = unixSeconds - unixEpochOffset};
  }
  // A file time (st_mtim): the same timespec always gives the same Date, so a cached
  // modification date can be compared with == against a fresh stat.
  static Date fromTimespec(const timespec& time);

  [[nodiscard]] constexpr double unixTime() const {
    return secondsSinceReference + unixEpochOffset;
  }
  [[nodiscard]] constexpr Date addingSeconds(double seconds) const {
    return Date{.secondsSinceReference = secondsSinceReference + seconds};
  }
  // Seconds from `earlier` to this date (negative when this one is earlier).
  [[nodiscard]] constexpr double secondsSince(Date earlier) const {
    return secondsSinceReference - earlier.secondsSinceReference;
  }
};

}  // namespace kf
