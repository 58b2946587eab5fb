#pragma once

#include <optional>

#include "core/markup/TimerInstantSpec.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// Reads the instant a timer item's text names and computes the date an alarm counts down to
// or a since timer counts up from. Pure functions; callable from any thread.
namespace TimerInstantParser {

// Exactly these forms, tokens separated by one space and nothing around them: "H:MM" or
// "HH:MM", then an optional name; "YYYY-MM-DD", then an optional time, then an optional
// name. No 12-hour clock, no seconds, no words. A date followed by something that starts
// like a time but is none («2026-12-25 9:5») is an error, not a name.
std::optional<TimerInstantSpec> parse(kf::TextView text);

// The target instant, with all calendar arithmetic in `calendar`'s time zone; nothing in the
// modes once and repeating. A date is the start of its day, even in the past. A clock time
// points, for a since timer, to its latest occurrence not after the current minute; for an
// alarm, to today's occurrence throughout its firing minute and to the next one after it.
std::optional<kf::Date> targetDate(const TimerInstantSpec& spec, TimerMode mode, kf::Date now,
                                   const kf::Calendar& calendar);

// The same, with "now" read from `clock`.
std::optional<kf::Date> targetDate(const TimerInstantSpec& spec, TimerMode mode,
                                   const kf::Clock& clock, const kf::Calendar& calendar);

}  // namespace TimerInstantParser

}  // namespace kestrow::markup
