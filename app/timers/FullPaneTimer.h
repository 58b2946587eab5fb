#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/timers/PaneTimerServices.h"
#include "app/timers/TimerInstantResolution.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::timers {

// The theme colours a full-pane card draws with.
enum class CardColor { timer, completionSuccess, secondary, tertiary };

// What one card of the full-pane timer shows at one moment.
struct FullPaneTimerCardDisplay {
  enum class Form { duration, alarm, since };
  Form form = Form::duration;
  std::optional<kf::Text> header;  // the block's name
  // A timer that cannot be read: its raw text and the message (the default one when absent).
  std::optional<kf::Text> invalidText;
  std::optional<kf::Text> invalidMessage;
  kf::Text mainText;
  bool mainInCountdownFont = true;
  CardColor mainColor = CardColor::timer;
  bool struckThrough = false;
  // Duration form: the phase name and "k of N" on one line; one dot per phase (two or more).
  kf::Text phaseName;
  std::optional<kf::Text> cycleCaption;
  std::vector<CardColor> dots;
  // Alarm and since forms.
  std::optional<kf::Text> secondaryText;
  std::optional<kf::Text> instantName;
  kf::Text accessibilityLabel;
  bool operator==(const FullPaneTimerCardDisplay&) const = default;
};

// The card of `item` at `now`: `startDate` gives the effective start of a duration timer,
// `formatters` and `calendar` read alarm and since instants.
[[nodiscard]] FullPaneTimerCardDisplay fullPaneTimerCard(
    const document::ItemNode& item, bool loops, const std::optional<kf::Date>& start, kf::Date now,
    const TimerInstantResolution::Formatters& formatters, const kf::Calendar& calendar);

[[nodiscard]] CardColor phaseDotColor(size_t index, size_t current, bool finished);

// The smallest share of its size a card's main text in the countdown face shrinks to.
constexpr double minimumCountdownScale = 0.5;
// The share of its size the countdown, `naturalWidth` wide at full size, is drawn at to fit on
// one line in `availableWidth` (both in pixels): 1 when it fits, never below
// minimumCountdownScale. A width not yet known (0 or less) keeps the full size.
[[nodiscard]] double countdownScale(double naturalWidth, double availableWidth);
[[nodiscard]] kf::Text cycleCaption(int64_t cycleIndex, int64_t cycleCount);
[[nodiscard]] CardColor alarmCountdownColor(const TimerInstantResolution& resolution);

// The item's markup line: its prefix, its hint (own, else its block's), a space and its text.
[[nodiscard]] kf::Text itemMarkupLine(const document::ItemNode& item,
                                      const markup::PrefixMapping& mapping);

// The full-pane timer's clock decisions: how often it ticks, and when all its timers have run
// out (reported once per change from not complete to complete). Main thread.
class FullPaneTimerSchedule {
 public:
  FullPaneTimerSchedule(TimerItems items, std::string vaultPath, StartDateReader startDate,
                        PausedElapsedReader pausedElapsed,
                        std::function<void()> onAllTimersComplete);

  // One tick at `now`; returns the tick interval to follow.
  double tick(kf::Date now);
  [[nodiscard]] bool allTimersComplete() const { return allTimersComplete_; }
  [[nodiscard]] double tickInterval() const { return tickInterval_; }

  [[nodiscard]] bool computeAllTimersComplete(kf::Date now) const;
  [[nodiscard]] bool isUnstartedDurationTimer(const document::ItemNode& item, kf::Date now) const;

 private:
  TimerItems items_;
  std::string vaultPath_;
  StartDateReader startDate_;
  PausedElapsedReader pausedElapsed_;
  std::function<void()> onAllTimersComplete_;
  double tickInterval_ = 60;
  bool allTimersComplete_ = false;
};

}  // namespace kestrow::timers
