#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/timers/PaneTimerServices.h"
#include "app/timers/TimerInstantResolution.h"
#include "core/document/NodeID.h"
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
[[nodiscard]] kf::Text cycleCaption(int64_t cycleIndex, int64_t cycleCount);
[[nodiscard]] CardColor alarmCountdownColor(const TimerInstantResolution& resolution);

// The item's markup line: its prefix, its hint (own, else its block's), a space and its text.
[[nodiscard]] kf::Text itemMarkupLine(const document::ItemNode& item,
                                      const markup::PrefixMapping& mapping);

// What a card of the full-pane timer stands for: its item's id, its timer's key, and whether it
// is a duration card (a single run or a repeat), the form that starts its timer when shown.
struct FullPaneCardIdentity {
  document::NodeID id;
  TimerKey key;
  bool isDuration = false;
  bool operator==(const FullPaneCardIdentity&) const = default;
};

[[nodiscard]] FullPaneCardIdentity fullPaneCardIdentity(const document::ItemNode& item,
                                                        const std::string& vaultPath);

// How the cards shown follow a new list of items: a card keeps its place in the list for the
// item of its id (the first one not taken), the other items get new cards, and the cards left
// over go.
struct FullPaneCardMatch {
  // Per new item, in order: the index of the shown card it keeps; none for a new card.
  std::vector<std::optional<size_t>> kept;
  // Per new item: its card records its timer's start now, being a duration card that is new,
  // that was not a duration card before, or whose timer key changed.
  std::vector<bool> startsTimer;
  bool operator==(const FullPaneCardMatch&) const = default;
};

[[nodiscard]] FullPaneCardMatch matchFullPaneCards(const std::vector<FullPaneCardIdentity>& shown,
                                                   const std::vector<FullPaneCardIdentity>& next);

// Where the card list lies across the full pane's `availableWidth`: at most 900 wide, 36 in from
// each side and centred (lengths in pixels).
struct FullPaneListFrame {
  double x = 0;
  double width = 0;
  bool operator==(const FullPaneListFrame&) const = default;
};

[[nodiscard]] FullPaneListFrame fullPaneListFrame(double availableWidth);

// The scale of a one-line text `naturalWidth` wide in `availableWidth`: 1 when it fits, else the
// scale that fits all of it in, so that no character is cut (a clock cut at "14:5" reads as
// another time).
[[nodiscard]] double shrinkToFitScale(double naturalWidth, double availableWidth);

// How far to move a line of text, right for a positive answer, so that the middle of its ink (the
// stretch its glyphs draw, `inkX` and `inkWidth`) comes where the middle of its logical box
// (`logicalX`, `logicalWidth`, its characters' cells) is. A seven-segment "1" keeps its whole digit
// cell but draws only at the cell's right: centred by its cells, a clock that begins with it is
// drawn right of the middle. Nothing to move without ink.
[[nodiscard]] double inkCentringShift(double logicalX, double logicalWidth, double inkX,
                                      double inkWidth);

// The full-pane timer's clock decisions: how often it ticks, and when all its timers have run
// out (reported once per change from not complete to complete). Main thread.
class FullPaneTimerSchedule {
 public:
  FullPaneTimerSchedule(TimerItems items, std::string vaultPath, StartDateReader startDate,
                        PausedElapsedReader pausedElapsed,
                        std::function<void()> onAllTimersComplete);

  // Judges `items` of the note at `vaultPath` from now on; the last decision stays until the
  // next tick.
  void setItems(TimerItems items, std::string vaultPath);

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
