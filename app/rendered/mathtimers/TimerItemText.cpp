/*
 * Turns timer state into plain display values: texts, colours and flags that can be compared, with
 * no widget involved. For a duration timer the elapsed seconds go through TimerCycleState, whose
 * phase index then picks the name, clock and dots. For an alarm or since timer a finished
 * resolution comes in and is turned into a label, which is either an error or the shown texts. The
 * remaining functions supply the error runs, the accessibility label and the icon name.
 */
#include "app/rendered/mathtimers/TimerItemText.h"

#include "app/timers/FullPaneTimer.h"
#include "app/timers/TimerCycleState.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

namespace {

// Maps the timer cards' colours to the line's own. The return after the switch covers a value
// outside the enumerators.
LineColor lineColor(timers::CardColor color) {
  switch (color) {
    case timers::CardColor::timer:
      return LineColor::timer;
    case timers::CardColor::completionSuccess:
      return LineColor::completionSuccess;
    case timers::CardColor::secondary:
      return LineColor::secondary;
    case timers::CardColor::tertiary:
      return LineColor::tertiary;
  }
  return LineColor::timer;
}

}  // namespace

DurationTimerDisplay durationTimerDisplay(const std::vector<markup::Phase>& phases, bool loops,
                                          std::optional<int> repeatCount, double elapsed) {
  const timers::TimerCycleState state =
      timers::TimerCycleState::compute(phases, loops, repeatCount, std::max(elapsed, 0.0));
  DurationTimerDisplay display;
  display.isFinished = state.isFinished;
  const markup::Phase* phase = nullptr;
  if (!phases.empty()) {
    // A finished timer keeps the name of its last phase. The index is capped at the last element:
    // with 3 phases, an index of 3 would read phase 2. With no phases the pointer stays null and
    // there is no name.
    phase = state.isFinished
                ? &phases.back()
                : &phases[std::min(static_cast<size_t>(state.phaseIndex), phases.size() - 1)];
  }
  if (phase != nullptr && phase->name) display.phaseName = *phase->name;
  if (repeatCount && state.cycleIndex) {
    display.cycleLabel = timers::cycleCaption(*state.cycleIndex, *repeatCount);
  }
  if (state.isFinished) {
    display.clock = u"0:00";
    display.clockColor = LineColor::completionSuccess;
    display.captionColor = LineColor::completionSuccess;
    display.accessibilityValue = kf::tr("Finished", "Accessibility value of a finished timer");
  } else {
    display.clock = markup::DurationParser::formatClock(state.remainingInPhase);
    display.accessibilityValue = display.clock;
    // A clock of "4:59" in a phase named "Work" is read out as "4:59 Work".
    if (display.phaseName) display.accessibilityValue += u" " + *display.phaseName;
  }
  if (phases.size() >= 2) {
    // When finished, `current` is one past the last dot, so no dot counts as the current one: with
    // 3 phases it is 3, while the indexes run from 0 to 2.
    const size_t current = state.isFinished ? phases.size() : static_cast<size_t>(state.phaseIndex);
    for (size_t index = 0; index < phases.size(); ++index) {
      display.dots.push_back(lineColor(timers::phaseDotColor(index, current, state.isFinished)));
    }
  }
  return display;
}

InstantTimerDisplay instantTimerDisplay(
    const timers::TimerInstantResolution& resolution, markup::TimerMode mode,
    const timers::TimerInstantResolution::Formatters& formatters,
    const std::optional<kf::Text>& instantName, kf::TextView displayText) {
  using Resolution = timers::TimerInstantResolution;
  InstantTimerDisplay display;
  const auto* alarm = std::get_if<Resolution::Alarm>(&resolution.value);
  // get_if gives null when the resolution holds something other than an alarm, so `fired` is then
  // false.
  const bool fired = alarm != nullptr && alarm->phase == timers::AlarmPhase::fired;
  const bool isAlarm = mode == markup::TimerMode::alarm;
  const kf::Text text(displayText);
  // Set before the error return below, so an item that shows an error still has its accessibility
  // label.
  display.accessibilityLabel =
      isAlarm ? (fired ? kf::trf("Alarm: %@, fired", "Accessibility of a fired alarm item", text)
                       : kf::trf("Alarm: %@", "Accessibility of an alarm item", text))
              : kf::trf("Since: %@", "Accessibility of a since item", text);
  const Resolution::Label label = Resolution::makeLabel(resolution, formatters);
  if (const auto* error = std::get_if<Resolution::Label::Error>(&label.value)) {
    display.errorMessage = error->message;
    return display;
  }
  // Relies on Shown being the alternative left once Error is ruled out; std::get throws on any
  // other.
  const auto& shown = std::get<Resolution::Label::Shown>(label.value);
  display.primary = shown.primary;
  display.secondary = shown.secondary;
  display.name = instantName;
  display.primaryInClockFace = Resolution::needsSecondTicks(resolution);
  // The alarm colour follows the resolution, so it can change from one tick to the next, while a
  // since timer keeps the timer colour.
  display.accent = isAlarm ? lineColor(timers::alarmCountdownColor(resolution)) : LineColor::timer;
  display.isStruckThrough = isAlarm && fired;
  return display;
}

std::vector<LineRun> timerInvalidRuns(kf::TextView rawText,
                                      const std::optional<kf::Text>& overrideMessage) {
  // The default stands in for a missing message only: an empty one is used as given and leaves "
  // ()" after the text.
  const kf::Text message = overrideMessage.value_or(
      kf::tr("Invalid duration", "Error shown beside a timer payload that cannot be parsed"));
  return {{.text = kf::Text(rawText), .color = LineColor::secondary},
          {.text = u" (" + message + u")", .color = LineColor::mathError}};
}

kf::Text durationTimerAccessibilityLabel(bool loops, kf::TextView displayText) {
  const kf::Text kind = loops ? kf::tr("Looping timer", "Accessibility of a looping timer")
                              : kf::tr("Timer", "Accessibility of a timer card");
  return kf::trf("%@: %@", "A timer's kind and its text", kind, kf::Text(displayText));
}

// Returns string literals, so the caller must not free them. A value outside the enumerators gets
// the icon of a single timer.
const char* timerIconName(markup::TimerMode mode) {
  switch (mode) {
    case markup::TimerMode::once:
      return "preferences-system-time-symbolic";
    case markup::TimerMode::repeating:
      return "media-playlist-repeat-symbolic";
    case markup::TimerMode::alarm:
      return "alarm-symbolic";
    case markup::TimerMode::since:
      return "document-open-recent-symbolic";
  }
  return "preferences-system-time-symbolic";
}

}  // namespace kestrow::rendered
