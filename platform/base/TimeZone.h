#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"

namespace kf {

// A time zone named by its ICU/Olson id ("Europe/Berlin", "UTC", "GMT+02:00"). A small value;
// the zone rules are looked up through ICU when used.
class TimeZone {
 public:
  // The user's zone now: the host zone (TZ, /etc/localtime, /etc/timezone), detected again
  // whenever one of those changed since the last call, so a change while running is followed,
  // unless a ScopedCurrentTimeZone is alive.
  static TimeZone current();
  static TimeZone utc();
  // Nothing for an id ICU does not know.
  static std::optional<TimeZone> named(std::string_view id);

  [[nodiscard]] const std::string& id() const { return id_; }
  // Offset from UTC at that instant in seconds, daylight saving included.
  [[nodiscard]] int offsetSeconds(Date date) const;

  bool operator==(const TimeZone&) const = default;

 private:
  explicit TimeZone(std::string id) : id_(std::move(id)) {}
  std::string id_;
};

// Fixes TimeZone::current() for the lifetime of this object (tests), on every thread, and
// restores the previous choice when destroyed.
class ScopedCurrentTimeZone {
 public:
  explicit ScopedCurrentTimeZone(TimeZone zone);
  ~ScopedCurrentTimeZone();
  ScopedCurrentTimeZone(const ScopedCurrentTimeZone&) = delete;
  ScopedCurrentTimeZone& operator=(const ScopedCurrentTimeZone&) = delete;

 private:
  std::optional<TimeZone> previous_;
};

}  // namespace kf
