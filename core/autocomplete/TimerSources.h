#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Completes the mode word glued to a timer's prefix with the implemented timer modes, in the
// vocabulary's order (not sorted by score). Stateless; any thread.
struct TimerModeSource {
  // A query holding anything but letters (a repeat count, a blank) gives nothing.
  [[nodiscard]] std::vector<Suggestion> suggestions(kf::TextView query, int64_t limit) const;
};

// Turns "now" typed after "since " on a timer line into the current instant, to the minute.
struct TimerInstantNowSource {
  using NowFunction = std::function<kf::Date()>;

  // `now` is called on the thread that asks for suggestions; `calendar` (with its time zone)
  // reads the instant.
  TimerInstantNowSource(NowFunction now, kf::Calendar calendar)
      : now(std::move(now)), calendar(std::move(calendar)) {}

  NowFunction now;
  kf::Calendar calendar;

  // One suggestion inserting "YYYY-MM-DD HH:MM" for "", "n", "no" or "now" (exactly, case
  // included); nothing for any other query.
  [[nodiscard]] std::vector<Suggestion> suggestions(kf::TextView query, int64_t limit) const;
};

}  // namespace kestrow::autocomplete
