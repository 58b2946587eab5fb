#pragma once

#include <optional>
#include <string>

#include "app/timers/PaneTimerServices.h"
#include "core/markup/TimerMode.h"

namespace kestrow::timers {

// How the timers of one note behave over time: which timers it has, whether one still runs and
// how often their views must refresh. Keeps no state; main thread (it reads items and the
// session's timer state through the readers).
namespace TimerActivity {

// One entry per timer item by start line: its own hint, else its block's, else "once", ":",
// the line, ":", the raw text; joined by "|". Empty without timers.
[[nodiscard]] std::string signature(const TimerItems& items);

// Whether some timer is running at `now`: a once timer inside its duration, a counted repeat
// not yet finished, an endless repeat (started or not), an imminent alarm.
[[nodiscard]] bool hasActiveTimer(const TimerItems& items, const std::string& vaultPath,
                                  const StartDateReader& startDate, kf::Date now);

// 1 second while inline timers show or some timer needs per-second display, 60 seconds while
// only idle timers show, none without timers.
[[nodiscard]] std::optional<double> tickInterval(const TimerItems& items, bool hasInlineTimers,
                                                 const std::string& vaultPath,
                                                 const StartDateReader& startDate,
                                                 const PausedElapsedReader& pausedElapsed,
                                                 kf::Date now);

}  // namespace TimerActivity

// The mode and the repeat count of a timer item (its own hint, else its block's).
[[nodiscard]] markup::TimerMode timerModeOf(const document::ItemNode& item);
[[nodiscard]] std::optional<int> repeatCountOf(const document::ItemNode& item);

// The pane's timer rules over `TimerActivity`.
class ActivityTimerServices final : public PaneTimerServices {
 public:
  [[nodiscard]] std::optional<double> tickInterval(const TimerItems& items, bool hasInlineTimers,
                                                   const std::string& vaultPath,
                                                   const StartDateReader& startDate,
                                                   const PausedElapsedReader& pausedElapsed,
                                                   kf::Date now) const override;
  [[nodiscard]] bool anyFullPaneTimerRunning(const TimerItems& items, const std::string& vaultPath,
                                             const StartDateReader& startDate,
                                             kf::Date now) const override;
  [[nodiscard]] static ActivityTimerServices& shared();
};

}  // namespace kestrow::timers
