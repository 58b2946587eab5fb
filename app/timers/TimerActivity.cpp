/*
 * Applies the timer rules to a list of items: which are timers, whether one is running and how
 * soon the views must refresh. Each query walks the items, skips those that are not timers and
 * branches on the mode from timerModeOf. Starts and pauses come from the caller's readers, looked
 * up by the timer's key, and cycle and alarm positions are computed afresh from `now`.
 * ActivityTimerServices offers the same functions through the pane's interface.
 */
#include "app/timers/TimerActivity.h"

#include <algorithm>

#include "app/timers/TimerCycleState.h"
#include "app/timers/TimerInstantResolution.h"
#include "app/timers/TimerTickInput.h"
#include "core/document/ItemNode.h"
#include "platform/base/Calendar.h"

namespace kestrow::timers {

namespace {

using markup::TimerMode;
using markup::TimerModeVocabulary;

// Keeps an absent hint apart from an empty one.
std::optional<kf::TextView> view(const std::optional<kf::Text>& text) {
  if (!text) return std::nullopt;
  return kf::TextView(*text);
}

// Covers null as well, so callers may dereference an item that passes.
bool isTimer(const document::ItemPtr& item) {
  return item && item->type() == markup::ItemType::timer;
}

// Gives none when the item does not resolve to an alarm. None compares unequal to every phase, so
// such an item neither runs nor asks for fast ticks.
std::optional<AlarmPhase> alarmPhase(const document::ItemNode& item, kf::Date now) {
  const TimerInstantResolution resolved =
      TimerInstantResolution::resolve(item, now, kf::Calendar::current());
  if (const auto* alarm = std::get_if<TimerInstantResolution::Alarm>(&resolved.value)) {
    return alarm->phase;
  }
  return std::nullopt;
}

}  // namespace

// The cards, the schedule and the rules below all take the mode from here, so they agree on what
// an item is.
markup::TimerMode timerModeOf(const document::ItemNode& item) {
  return TimerModeVocabulary::itemTimerMode(item.type(), view(item.ownLanguageHint()),
                                            view(item.parentBlockLanguageHint()));
}

std::optional<int> repeatCountOf(const document::ItemNode& item) {
  return TimerModeVocabulary::itemRepeatCount(item.type(), view(item.ownLanguageHint()),
                                              view(item.parentBlockLanguageHint()));
}

// Sorting by line makes the result independent of the order of `items`; the stable sort keeps
// timers of equal line in the order given. The pointers are borrowed from `items` for this call
// only.
std::string TimerActivity::signature(const TimerItems& items) {
  std::vector<const document::ItemNode*> timers;
  for (const auto& item : items) {
    if (isTimer(item)) timers.push_back(item.get());
  }
  std::stable_sort(timers.begin(), timers.end(),
                   [](const auto* a, const auto* b) { return a->lineNumber() < b->lineNumber(); });
  std::string joined;
  for (const document::ItemNode* item : timers) {
    if (!joined.empty()) joined += '|';
    joined += timerSignature(*item);
  }
  return joined;
}

// Returns at the first running timer. A break leaves only the switch, so the loop goes on to the
// next item.
bool TimerActivity::hasActiveTimer(const TimerItems& items, const std::string& vaultPath,
                                   const StartDateReader& startDate, kf::Date now) {
  for (const auto& item : items) {
    if (!isTimer(item)) continue;
    const auto& phases = item->parsedPhases();
    switch (timerModeOf(*item)) {
      case TimerMode::once: {
        if (!phases) break;
        const auto start = startDate(timerKeyOf(*item, vaultPath));
        // The end is exclusive: a 300-second timer is running at 299 seconds and no longer at 300.
        if (start && now.secondsSince(*start) < totalDuration(*phases)) return true;
        break;
      }
      case TimerMode::repeating: {
        if (!phases) break;
        const auto count = repeatCountOf(*item);
        // Without a count there is no end to compare with, so the start is not even read.
        if (!count) return true;
        const auto start = startDate(timerKeyOf(*item, vaultPath));
        if (!start) break;
        // The pauses between cycles count as running. Two cycles of 60 seconds with their
        // one-second pause end at 121, so the timer still runs at 60.5.
        if (!TimerCycleState::compute(*phases, true, count, now.secondsSince(*start)).isFinished) {
          return true;
        }
        break;
      }
      case TimerMode::alarm:
        // The flash after an alarm has fired is not running, though tickInterval still refreshes
        // every second for it.
        if (alarmPhase(*item, now) == AlarmPhase::imminent) return true;
        break;
      case TimerMode::since:
        break;
    }
  }
  return false;
}

// One timer that needs seconds decides for the whole list, so the loop returns at once. The slower
// answer must wait until all items have been seen.
std::optional<double> TimerActivity::tickInterval(const TimerItems& items, bool hasInlineTimers,
                                                  const std::string& vaultPath,
                                                  const StartDateReader& startDate,
                                                  const PausedElapsedReader& pausedElapsed,
                                                  kf::Date now) {
  if (hasInlineTimers) return 1.0;
  bool sawTimer = false;
  for (const auto& item : items) {
    if (!isTimer(item)) continue;
    sawTimer = true;
    const auto& phases = item->parsedPhases();
    const TimerKey key = timerKeyOf(*item, vaultPath);
    switch (timerModeOf(*item)) {
      case TimerMode::once: {
        if (!phases) break;
        // A paused single run asks for second ticks whatever its start says.
        if (pausedElapsed(key)) return 1.0;
        const auto start = startDate(key);
        if (start && now.secondsSince(*start) < totalDuration(*phases)) return 1.0;
        break;
      }
      case TimerMode::repeating: {
        const auto count = repeatCountOf(*item);
        // An endless repeat ticks even when its text does not parse.
        if (!count) return 1.0;
        if (!phases) break;
        // The paused time takes precedence over the start, from which time would go on counting. A
        // counted repeat with neither has not begun and needs no fast ticks.
        std::optional<double> elapsed = pausedElapsed(key);
        if (!elapsed) {
          const auto start = startDate(key);
          if (!start) break;
          elapsed = now.secondsSince(*start);
        }
        if (!TimerCycleState::compute(*phases, true, count, *elapsed).isFinished) return 1.0;
        break;
      }
      case TimerMode::alarm: {
        const auto phase = alarmPhase(*item, now);
        if (phase == AlarmPhase::imminent || phase == AlarmPhase::firedFlash) return 1.0;
        break;
      }
      case TimerMode::since:
        break;
    }
  }
  // Reached when no timer needs seconds, for example with since items, distant alarms or timers
  // not yet started.
  if (sawTimer) return 60.0;
  return std::nullopt;
}

std::optional<double> ActivityTimerServices::tickInterval(const TimerItems& items,
                                                          bool hasInlineTimers,
                                                          const std::string& vaultPath,
                                                          const StartDateReader& startDate,
                                                          const PausedElapsedReader& pausedElapsed,
                                                          kf::Date now) const {
  return TimerActivity::tickInterval(items, hasInlineTimers, vaultPath, startDate, pausedElapsed,
                                     now);
}

bool ActivityTimerServices::anyFullPaneTimerRunning(const TimerItems& items,
                                                    const std::string& vaultPath,
                                                    const StartDateReader& startDate,
                                                    kf::Date now) const {
  return TimerActivity::hasActiveTimer(items, vaultPath, startDate, now);
}

// The instance is created on the first call and lives until the program exits; it has no state, so
// all panes can share it.
ActivityTimerServices& ActivityTimerServices::shared() {
  static ActivityTimerServices services;
  return services;
}

}  // namespace kestrow::timers
