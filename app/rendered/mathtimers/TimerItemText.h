#pragma once

#include <optional>
#include <vector>

#include "app/rendered/mathtimers/LineRuns.h"
#include "app/timers/TimerInstantResolution.h"
#include "core/markup/DurationParser.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// The countdown of a duration timer at one elapsed time: the clock of the current phase, its
// name and cycle, and one dot per phase (two or more phases).
struct DurationTimerDisplay {
  kf::Text clock;
  LineColor clockColor = LineColor::timer;
  std::optional<kf::Text> phaseName;
  std::optional<kf::Text> cycleLabel;  // "2 of 3": counted repeats only
  LineColor captionColor = LineColor::secondary;
  std::vector<LineColor> dots;
  bool isFinished = false;
  // "Finished", else the clock and the phase's name.
  kf::Text accessibilityValue;
  bool operator==(const DurationTimerDisplay&) const = default;
};

// `repeatCount` is the N of "repeat N" (none: no count); a negative elapsed time counts as 0.
[[nodiscard]] DurationTimerDisplay durationTimerDisplay(const std::vector<markup::Phase>& phases,
                                                        bool loops, std::optional<int> repeatCount,
                                                        double elapsed);

// What an alarm or since timer shows at one moment: its label, or the error sentence that
// replaces it.
struct InstantTimerDisplay {
  std::optional<kf::Text> errorMessage;
  kf::Text primary;
  bool primaryInClockFace = false;  // the digital face: an alarm's last hour, a young since
  LineColor accent = LineColor::timer;
  bool isStruckThrough = false;  // an alarm on a date that has fired
  std::optional<kf::Text> secondary;
  std::optional<kf::Text> name;
  kf::Text accessibilityLabel;
  bool operator==(const InstantTimerDisplay&) const = default;
};

[[nodiscard]] InstantTimerDisplay instantTimerDisplay(
    const timers::TimerInstantResolution& resolution, markup::TimerMode mode,
    const timers::TimerInstantResolution::Formatters& formatters,
    const std::optional<kf::Text>& instantName, kf::TextView displayText);

// The runs of a timer that cannot be used: its text, then " (", the message and ")" in the error
// colour; the message is "Invalid duration" unless one is given.
[[nodiscard]] std::vector<LineRun> timerInvalidRuns(kf::TextView rawText,
                                                    const std::optional<kf::Text>& overrideMessage);

// "Timer: …" or "Looping timer: …" of a duration timer's display text.
[[nodiscard]] kf::Text durationTimerAccessibilityLabel(bool loops, kf::TextView displayText);

// The symbol in front of a timer of that mode, as the desktop's icon theme names it.
[[nodiscard]] const char* timerIconName(markup::TimerMode mode);

}  // namespace kestrow::rendered
