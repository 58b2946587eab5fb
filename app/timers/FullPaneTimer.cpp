/*
 * Turns timer items into the data the full-pane timer draws, and decides when it ticks and when it
 * is complete. A card is built from the item's mode: alarm and since items go through
 * TimerInstantResolution, the others through their phases and TimerCycleState. Card matching and
 * the layout helpers are pure functions of their arguments. The schedule keeps its last interval
 * and completion flag between ticks, and leaves the timer rules to TimerActivity, which reads
 * starts and pauses through the given readers.
 */
#include "app/timers/FullPaneTimer.h"

#include <algorithm>
#include <cmath>

#include "app/timers/TimerActivity.h"
#include "app/timers/TimerCycleState.h"
#include "app/timers/TimerTickInput.h"
#include "core/document/ItemNode.h"
#include "core/markup/DurationParser.h"
#include "platform/base/L10n.h"

namespace kestrow::timers {

// Finished is tested first, so a finished timer has all its dots in the success colour whatever
// the indexes are. With three phases and current 1 the dots are completionSuccess, timer,
// tertiary.
CardColor phaseDotColor(size_t index, size_t current, bool finished) {
  if (finished || index < current) return CardColor::completionSuccess;
  if (index == current) return CardColor::timer;
  return CardColor::tertiary;
}

// The index counts from zero and the caption from one: index 1 of 5 reads "2 of 5".
kf::Text cycleCaption(int64_t cycleIndex, int64_t cycleCount) {
  return kf::trf("%lld of %lld", "Cycle of a counted repeating timer, as in 2 of 5", cycleIndex + 1,
                 cycleCount);
}

// A resolution that holds no alarm gets the plain timer colour. An alarm is muted both long before
// its instant and after its flash has ended.
CardColor alarmCountdownColor(const TimerInstantResolution& resolution) {
  const auto* alarm = std::get_if<TimerInstantResolution::Alarm>(&resolution.value);
  if (alarm == nullptr) return CardColor::timer;
  switch (alarm->phase) {
    case AlarmPhase::imminent:
      return CardColor::timer;
    case AlarmPhase::firedFlash:
      return CardColor::completionSuccess;
    case AlarmPhase::distant:
    case AlarmPhase::fired:
      return CardColor::secondary;
  }
  return CardColor::timer;
}

// An own hint that is present but empty still wins over the block's, since only presence is
// tested. An item without text gets no trailing space.
kf::Text itemMarkupLine(const document::ItemNode& item, const markup::PrefixMapping& mapping) {
  kf::Text line = mapping.prefixForType(item.type());
  if (item.ownLanguageHint()) {
    line += *item.ownLanguageHint();
  } else if (item.parentBlockLanguageHint()) {
    line += *item.parentBlockLanguageHint();
  }
  if (!item.contentRawText().empty()) line += u" " + item.contentRawText();
  return line;
}

// Alarm and since cards ignore `start` and `loops`. Each early return leaves the fields not yet
// set at their defaults, so header and accessibility label are filled in before the text is known
// to be readable.
FullPaneTimerCardDisplay fullPaneTimerCard(const document::ItemNode& item, bool loops,
                                           const std::optional<kf::Date>& start, kf::Date now,
                                           const TimerInstantResolution::Formatters& formatters,
                                           const kf::Calendar& calendar) {
  FullPaneTimerCardDisplay card;
  if (const auto& name = item.parentBlockName(); name && !name->empty()) card.header = *name;
  // What the item's row shows: its display content (find lines replaced in it) else its text.
  const kf::Text raw = item.displayContent().value_or(item.contentRawText());
  const markup::TimerMode mode = timerModeOf(item);
  if (mode == markup::TimerMode::alarm || mode == markup::TimerMode::since) {
    const bool isAlarm = mode == markup::TimerMode::alarm;
    card.form =
        isAlarm ? FullPaneTimerCardDisplay::Form::alarm : FullPaneTimerCardDisplay::Form::since;
    const TimerInstantResolution resolution = TimerInstantResolution::resolve(item, now, calendar);
    const auto* alarm = std::get_if<TimerInstantResolution::Alarm>(&resolution.value);
    const bool fired = alarm != nullptr && alarm->phase == AlarmPhase::fired;
    card.accessibilityLabel = isAlarm ? kf::tr("Alarm: ", "Accessibility of an alarm card") + raw +
                                            (fired ? u", fired" : u"")
                                      : kf::tr("Since: ", "Accessibility of a since card") + raw;
    const TimerInstantResolution::Label label =
        TimerInstantResolution::makeLabel(resolution, formatters);
    // The error has to be handled before std::get below, which throws when the label holds another
    // alternative.
    if (const auto* error = std::get_if<TimerInstantResolution::Label::Error>(&label.value)) {
      card.invalidText = raw;
      card.invalidMessage = error->message;
      return card;
    }
    const auto& shown = std::get<TimerInstantResolution::Label::Shown>(label.value);
    card.mainText = shown.primary;
    card.mainInCountdownFont = TimerInstantResolution::needsSecondTicks(resolution);
    card.mainColor = isAlarm ? alarmCountdownColor(resolution) : CardColor::timer;
    card.struckThrough = fired;
    card.secondaryText = shown.secondary;
    if (const auto& instant = item.parsedInstant()) card.instantName = instant->name;
    return card;
  }

  card.form = FullPaneTimerCardDisplay::Form::duration;
  card.accessibilityLabel = (loops ? kf::tr("Looping timer", "Accessibility of a looping timer")
                                   : kf::tr("Timer", "Accessibility of a timer card")) +
                            u": " + raw;
  const auto& phases = item.parsedPhases();
  // Without phases there is nothing to compute; no message is set, unlike the error of an alarm or
  // since card.
  if (!phases) {
    card.invalidText = raw;
    return card;
  }
  const std::optional<int> count = repeatCountOf(item);
  // A timer without a start counts as zero seconds in, so its card shows the beginning of the run.
  const double elapsed = start ? now.secondsSince(*start) : 0;
  const TimerCycleState state = TimerCycleState::compute(*phases, loops, count, elapsed);
  const size_t phaseCount = phases->size();
  // The guard keeps back() and the index off an empty list.
  if (phaseCount > 0) {
    const auto& phase =
        state.isFinished ? phases->back() : (*phases)[static_cast<size_t>(state.phaseIndex)];
    card.phaseName = phase.name.value_or(kf::Text());
  }
  // An endless repeat has a cycle index but no count, and a single run has no cycle index, so
  // neither gets a caption.
  if (count && state.cycleIndex) card.cycleCaption = cycleCaption(*state.cycleIndex, *count);
  // An endless repeat also counts as finished during the one-second pause after each cycle, so it
  // shows 0:00 in the success colour for that second.
  card.mainText = state.isFinished ? kf::Text(u"0:00")
                                   : markup::DurationParser::formatClock(state.remainingInPhase);
  card.mainColor = state.isFinished ? CardColor::completionSuccess : CardColor::timer;
  if (phaseCount >= 2) {
    // For phases of 25 and 5 minutes, 26 minutes into a single run, current is 1: the first dot is
    // done, the second is active and the clock has 4 minutes left.
    const size_t current = state.isFinished ? phaseCount : static_cast<size_t>(state.phaseIndex);
    for (size_t index = 0; index < phaseCount; ++index) {
      card.dots.push_back(phaseDotColor(index, current, state.isFinished));
    }
  }
  return card;
}

FullPaneCardIdentity fullPaneCardIdentity(const document::ItemNode& item,
                                          const std::string& vaultPath) {
  const markup::TimerMode mode = timerModeOf(item);
  return {.id = item.id(),
          .key = timerKeyOf(item, vaultPath),
          .isDuration = mode == markup::TimerMode::once || mode == markup::TimerMode::repeating};
}

// Takes the new items in order and gives each the first free shown card with its id. The taken
// flags stop two items with one id from sharing a card: shown A, B against next B, C, B keeps card
// 1, none, none.
FullPaneCardMatch matchFullPaneCards(const std::vector<FullPaneCardIdentity>& shown,
                                     const std::vector<FullPaneCardIdentity>& next) {
  FullPaneCardMatch match;
  std::vector<bool> taken(shown.size(), false);
  for (const FullPaneCardIdentity& identity : next) {
    std::optional<size_t> kept;
    for (size_t index = 0; index < shown.size(); ++index) {
      if (!taken[index] && shown[index].id == identity.id) {
        kept = index;
        taken[index] = true;
        break;
      }
    }
    // The test for no kept card comes first because the later ones dereference it. A kept duration
    // card with an unchanged key does not start again, so a refreshed list leaves its running
    // timer alone.
    const bool starts = identity.isDuration &&
                        (!kept || !shown[*kept].isDuration || shown[*kept].key != identity.key);
    match.kept.push_back(kept);
    match.startsTimer.push_back(starts);
  }
  return match;
}

// A width of 1200 gives 900 at x 150, and 500 gives 428 at x 36. Below 72 the margins use up all
// the room: 40 gives width 0 at x 20.
FullPaneListFrame fullPaneListFrame(double availableWidth) {
  constexpr double maximumWidth = 900;
  constexpr double sideMargin = 36;
  const double room = std::max(availableWidth - 2 * sideMargin, 0.0);
  const double width = std::min(room, maximumWidth);
  return {.x = (std::max(availableWidth, 0.0) - width) / 2, .width = width};
}

// The negated comparison also catches a NaN width, which would otherwise reach the division. A
// text 200 wide in 150 scales by 0.75; a negative room scales to 0.
double shrinkToFitScale(double naturalWidth, double availableWidth) {
  if (!(naturalWidth > 0) || !std::isfinite(availableWidth) || availableWidth >= naturalWidth) {
    return 1;
  }
  return std::max(availableWidth, 0.0) / naturalWidth;
}

// A box from 0 to 100 has its middle at 50; ink from 20 to 100 has it at 60, so the answer is -10,
// a move to the left.
double inkCentringShift(double logicalX, double logicalWidth, double inkX, double inkWidth) {
  if (!(inkWidth > 0)) return 0;
  return (logicalX + logicalWidth / 2) - (inkX + inkWidth / 2);
}

FullPaneTimerSchedule::FullPaneTimerSchedule(TimerItems items, std::string vaultPath,
                                             StartDateReader startDate,
                                             PausedElapsedReader pausedElapsed,
                                             std::function<void()> onAllTimersComplete)
    : items_(std::move(items)),
      vaultPath_(std::move(vaultPath)),
      startDate_(std::move(startDate)),
      pausedElapsed_(std::move(pausedElapsed)),
      onAllTimersComplete_(std::move(onAllTimersComplete)) {}

// The completion flag is kept, so going from one finished list to another does not report
// completion again.
void FullPaneTimerSchedule::setItems(TimerItems items, std::string vaultPath) {
  items_ = std::move(items);
  vaultPath_ = std::move(vaultPath);
}

// Both decisions are stored before the callback runs, so it can read them from the schedule. The
// callback must leave the schedule alive, as the interval is read again afterwards. A list without
// timers falls back to 60 seconds.
double FullPaneTimerSchedule::tick(kf::Date now) {
  tickInterval_ =
      TimerActivity::tickInterval(items_, false, vaultPath_, startDate_, pausedElapsed_, now)
          .value_or(60);
  const bool wasComplete = allTimersComplete_;
  allTimersComplete_ = computeAllTimersComplete(now);
  if (!wasComplete && allTimersComplete_ && onAllTimersComplete_) onAllTimersComplete_();
  return tickInterval_;
}

// Since items have no end and are left out, so a list of only those never completes. Null items
// are dropped here because the loop below dereferences each one. The unstarted check is needed
// because hasActiveTimer does not count a timer without a start as running, which would make a
// fresh list look complete.
bool FullPaneTimerSchedule::computeAllTimersComplete(kf::Date now) const {
  TimerItems counted;
  for (const auto& item : items_) {
    if (item && timerModeOf(*item) != markup::TimerMode::since) counted.push_back(item);
  }
  if (counted.empty()) return false;
  for (const auto& item : counted) {
    if (isUnstartedDurationTimer(*item, now)) return false;
  }
  return !TimerActivity::hasActiveTimer(counted, vaultPath_, startDate_, now);
}

// An endless repeat is not reported here, as hasActiveTimer already treats it as running without a
// start. A timer whose phases do not parse is not reported either, so it cannot hold back
// completion.
bool FullPaneTimerSchedule::isUnstartedDurationTimer(const document::ItemNode& item,
                                                     kf::Date) const {
  if (item.type() != markup::ItemType::timer || !item.parsedPhases()) return false;
  const markup::TimerMode mode = timerModeOf(item);
  const bool duration = mode == markup::TimerMode::once ||
                        (mode == markup::TimerMode::repeating && repeatCountOf(item).has_value());
  return duration && !startDate_(timerKeyOf(item, vaultPath_));
}

}  // namespace kestrow::timers
