#pragma once

#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/TimeZone.h"

namespace kestrow::markup {

// Where the metadata date readers take "now", the calendar and the time zone from. Tests pass
// a fixed clock and zone; production code uses `current()`, read afresh on each call so that
// a change of the system's zone while the application runs is followed.
struct MetadataDateContext {
  // Borrowed, never null; the clock must outlive every call given this context.
  const kf::Clock* clock = &kf::systemClock();
  // The calendar dates are read in; its time zone is the user's zone. Metadata dates are
  // written and read as Gregorian "yyyy-MM-dd" days, so this is a Gregorian calendar even for
  // users whose locale counts years otherwise: a Buddhist-era reading of «2026-05-15» would
  // write back 543 years off.
  kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::current());

  static MetadataDateContext current() { return MetadataDateContext{}; }
  [[nodiscard]] const kf::TimeZone& timeZone() const { return calendar.timeZone(); }
  [[nodiscard]] kf::Date now() const { return clock->now(); }
};

}  // namespace kestrow::markup
