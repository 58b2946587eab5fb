#include <gtest/gtest.h>

#include "app/timers/FullPaneTimer.h"
#include "core/document/ItemNode.h"
#include "platform/base/Calendar.h"

namespace kestrow::timers {
namespace {

document::ItemPtr cardTimer(int64_t line, kf::Text text, std::optional<kf::Text> hint,
                            std::vector<markup::Phase> phases) {
  auto node = document::ItemNode::make({.id = document::NodeID{static_cast<uint64_t>(line + 1)},
                                        .type = markup::ItemType::timer,
                                        .content = formatting::InlineContent{.rawText = text},
                                        .range = document::SourceRange::wholeLine(line)});
  node->setOwnLanguageHint(std::move(hint));
  if (!phases.empty()) node->setParsedPhases(std::move(phases));
  return node;
}

const kf::Date cardNow{.secondsSinceReference = 820'000'050};
const TimerInstantResolution::Formatters cardFormatters{
    .dateOnly = [](kf::Date) { return kf::Text(u"d"); },
    .timeOfDay = [](kf::Date) { return kf::Text(u"t"); },
    .dateAndTime = [](kf::Date) { return kf::Text(u"dt"); }};

FullPaneTimerCardDisplay cardAt(const document::ItemNode& item, bool loops,
                                std::optional<double> startedAgo) {
  const std::optional<kf::Date> start =
      startedAgo ? std::optional(cardNow.addingSeconds(-*startedAgo)) : std::nullopt;
  return fullPaneTimerCard(item, loops, start, cardNow, cardFormatters, kf::Calendar::current());
}

TEST(FullPaneTimerCard, showsTheTimeLeftThePhaseAndItsDots) {
  const auto work =
      cardTimer(1, u"25m Work, 5m Rest", {},
                {{.duration = 1500, .name = u"Work"}, {.duration = 300, .name = u"Rest"}});
  const auto finished = cardAt(*work, false, 2000);
  EXPECT_EQ(finished.mainText, u"0:00");
  EXPECT_EQ(finished.mainColor, CardColor::completionSuccess);
  EXPECT_EQ(finished.phaseName, u"Rest");
  EXPECT_EQ(finished.dots,
            (std::vector<CardColor>{CardColor::completionSuccess, CardColor::completionSuccess}));
  EXPECT_EQ(finished.accessibilityLabel, u"Timer: 25m Work, 5m Rest");

  const auto running = cardAt(*work, false, 60);
  EXPECT_EQ(running.mainText, u"24:00");
  EXPECT_EQ(running.dots, (std::vector<CardColor>{CardColor::timer, CardColor::tertiary}));

  // Third of five cycles of a one-phase timer: a caption and no dots.
  const auto counted = cardTimer(2, u"10s", u"repeat5", {{.duration = 10}});
  const auto third = cardAt(*counted, true, 2 * 11 + 1);
  EXPECT_EQ(third.cycleCaption, kf::Text(u"3 of 5"));
  EXPECT_TRUE(third.dots.empty());
  EXPECT_EQ(third.accessibilityLabel, u"Looping timer: 10s");
  // Between two counted cycles: the end shows, not finished.
  const auto pause = cardAt(*counted, true, 10.5);
  EXPECT_EQ(pause.mainText, u"0:00");
  EXPECT_EQ(pause.mainColor, CardColor::timer);

  EXPECT_EQ(cardAt(*cardTimer(3, u"soon", {}, {}), false, std::nullopt).invalidText,
            kf::Text(u"soon"));
}

TEST(FullPaneTimerCard, dotAndAlarmColoursAndTheMarkupLine) {
  EXPECT_EQ(phaseDotColor(0, 1, false), CardColor::completionSuccess);
  EXPECT_EQ(phaseDotColor(1, 1, false), CardColor::timer);
  EXPECT_EQ(phaseDotColor(2, 1, false), CardColor::tertiary);
  EXPECT_EQ(phaseDotColor(2, 1, true), CardColor::completionSuccess);
  const auto alarm = [](AlarmPhase phase) {
    return TimerInstantResolution{TimerInstantResolution::Alarm{.phase = phase}};
  };
  EXPECT_EQ(alarmCountdownColor(alarm(AlarmPhase::imminent)), CardColor::timer);
  EXPECT_EQ(alarmCountdownColor(alarm(AlarmPhase::firedFlash)), CardColor::completionSuccess);
  EXPECT_EQ(alarmCountdownColor(alarm(AlarmPhase::fired)), CardColor::secondary);
  EXPECT_EQ(alarmCountdownColor(TimerInstantResolution{TimerInstantResolution::FutureAnchor{}}),
            CardColor::timer);
  const auto item = cardTimer(1, u"5m", u"repeat", {{.duration = 300}});
  const markup::PrefixMapping& mapping = markup::PrefixMapping::defaultMapping();
  EXPECT_EQ(itemMarkupLine(*item, mapping),
            mapping.prefixForType(markup::ItemType::timer) + u"repeat 5m");
}

TEST(FullPaneTimerCard, theCountdownShrinksToFitDownToHalfItsSize) {
  struct Case {
    double natural;
    double available;
    double scale;
  };
  const Case cases[] = {
      {.natural = 500, .available = 800, .scale = 1},    // fits
      {.natural = 500, .available = 500, .scale = 1},    // just fits
      {.natural = 500, .available = 400, .scale = 0.8},  // shrinks to the room
      {.natural = 500, .available = 250, .scale = 0.5},  // half, exactly
      {.natural = 500, .available = 100, .scale = 0.5},  // never below half
      {.natural = 500, .available = 0, .scale = 1},      // the pane not laid out yet
      {.natural = 0, .available = 300, .scale = 1},      // nothing measured
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(std::to_string(entry.natural) + " in " + std::to_string(entry.available));
    EXPECT_DOUBLE_EQ(countdownScale(entry.natural, entry.available), entry.scale);
  }
}

TEST(FullPaneTimerSchedule, completesOnceWhenEveryShownTimerRanOut) {
  std::optional<kf::Date> started;
  int completed = 0;
  const auto once = cardTimer(1, u"3s", {}, {{.duration = 3}});
  FullPaneTimerSchedule schedule(
      {once}, "n", [&](const TimerKey&) { return started; },
      [](const TimerKey&) { return std::optional<double>(); }, [&] { ++completed; });
  EXPECT_EQ(schedule.tick(cardNow), 60.0);
  EXPECT_FALSE(schedule.allTimersComplete()) << "an unstarted duration timer keeps it open";
  started = cardNow;
  EXPECT_EQ(schedule.tick(cardNow.addingSeconds(1)), 1.0);
  schedule.tick(cardNow.addingSeconds(3.5));
  schedule.tick(cardNow.addingSeconds(4.5));
  EXPECT_EQ(completed, 1);

  int never = 0;
  FullPaneTimerSchedule empty(
      {}, "n", [](const TimerKey&) { return std::optional<kf::Date>(); },
      [](const TimerKey&) { return std::optional<double>(); }, [&] { ++never; });
  empty.tick(cardNow);
  EXPECT_EQ(never, 0);
  EXPECT_EQ(empty.tickInterval(), 60.0);
}

}  // namespace
}  // namespace kestrow::timers
