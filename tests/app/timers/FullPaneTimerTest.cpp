/*
 * Checks the full-pane timer view without any widgets, through the functions and the schedule that
 * decide what it shows. Items are built with their phases already set, and the time is always
 * passed in, so no test waits or reads the clock. The card tests turn an item and an elapsed time
 * into texts and colours. The schedule tests drive tick() by hand and count completion callbacks.
 * The matching tests compare old and new card identities, and the layout tests check plain
 * arithmetic.
 */
#include <gtest/gtest.h>

#include "app/timers/FullPaneTimer.h"
#include "core/document/ItemNode.h"
#include "platform/base/Calendar.h"

namespace kestrow::timers {
namespace {

// The id is the line plus one, which the identity test below relies on. Phases are set directly
// and not read from the text, so text and phases may disagree. An empty list leaves the item
// unparsed.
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
// Fixed strings keep the results independent of locale and time zone.
const TimerInstantResolution::Formatters cardFormatters{
    .dateOnly = [](kf::Date) { return kf::Text(u"d"); },
    .timeOfDay = [](kf::Date) { return kf::Text(u"t"); },
    .dateAndTime = [](kf::Date) { return kf::Text(u"dt"); }};

// startedAgo is in seconds before cardNow; nullopt means the timer was never started.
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
  // The phases add up to 1800 seconds, so 2000 is past the end. The card then stays on the last
  // phase at zero, with both dots done.
  const auto finished = cardAt(*work, false, 2000);
  EXPECT_EQ(finished.mainText, u"0:00");
  EXPECT_EQ(finished.mainColor, CardColor::completionSuccess);
  EXPECT_EQ(finished.phaseName, u"Rest");
  EXPECT_EQ(finished.dots,
            (std::vector<CardColor>{CardColor::completionSuccess, CardColor::completionSuccess}));
  EXPECT_EQ(finished.accessibilityLabel, u"Timer: 25m Work, 5m Rest");

  const auto running = cardAt(*work, false, 60);
  // 1500 − 60 = 1440 seconds, which is 24:00.
  EXPECT_EQ(running.mainText, u"24:00");
  EXPECT_EQ(running.dots, (std::vector<CardColor>{CardColor::timer, CardColor::tertiary}));

  // Third of five cycles of a one-phase timer: a caption and no dots.
  const auto counted = cardTimer(2, u"10s", u"repeat5", {{.duration = 10}});
  // A repeating cycle is 10 seconds plus a pause of one, so two full cycles take 22 seconds and
  // this is one second into the third.
  const auto third = cardAt(*counted, true, 2 * 11 + 1);
  EXPECT_EQ(third.cycleCaption, kf::Text(u"3 of 5"));
  EXPECT_TRUE(third.dots.empty());
  EXPECT_EQ(third.accessibilityLabel, u"Looping timer: 10s");
  // Between two counted cycles: the end shows, not finished.
  const auto pause = cardAt(*counted, true, 10.5);
  EXPECT_EQ(pause.mainText, u"0:00");
  EXPECT_EQ(pause.mainColor, CardColor::timer);

  // Without phases the card has nothing to count and hands back the text as invalid.
  EXPECT_EQ(cardAt(*cardTimer(3, u"soon", {}, {}), false, std::nullopt).invalidText,
            kf::Text(u"soon"));
}

// A timer the note's find lines rename shows its display content, as its row does.
TEST(FullPaneTimerCard, readsTheTextTheItemShows) {
  // The raw text still says 4m tea. The label must follow the display content, while the time
  // comes from the phases: 360 − 60 = 300 seconds.
  auto renamed = cardTimer(1, u"4m tea", {}, {{.duration = 360, .name = u"coffee"}});
  renamed->setDisplayContent(u"6m coffee");
  const auto card = cardAt(*renamed, false, 60);
  EXPECT_EQ(card.accessibilityLabel, u"Timer: 6m coffee");
  EXPECT_EQ(card.phaseName, u"coffee");
  EXPECT_EQ(card.mainText, u"5:00");

  auto unread = cardTimer(2, u"4m tea", {}, {});
  unread->setDisplayContent(u"soon");
  // An unparsed item reports its display content too, not the raw text.
  EXPECT_EQ(cardAt(*unread, false, std::nullopt).invalidText, kf::Text(u"soon"));
}

TEST(FullPaneTimerCard, dotAndAlarmColoursAndTheMarkupLine) {
  // The arguments are the dot's index, the current phase's index and whether the timer is
  // finished. Earlier dots are done, the current one is coloured as running and later ones are
  // dim; finishing turns a later dot to done as well.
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
  // The line is rebuilt as prefix, language hint, a space and the text.
  EXPECT_EQ(itemMarkupLine(*item, mapping),
            mapping.prefixForType(markup::ItemType::timer) + u"repeat 5m");
}

TEST(FullPaneTimerSchedule, completesOnceWhenEveryShownTimerRanOut) {
  // The schedule's reader captures this by reference, so assigning it later starts the timer
  // between two ticks. It is declared before the schedule because the reader must not outlive it.
  std::optional<kf::Date> started;
  int completed = 0;
  const auto once = cardTimer(1, u"3s", {}, {{.duration = 3}});
  FullPaneTimerSchedule schedule(
      {once}, "n", [&](const TimerKey&) { return started; },
      [](const TimerKey&) { return std::optional<double>(); }, [&] { ++completed; });
  // tick() returns the seconds until the next one: 60 while nothing runs, 1 once the timer does.
  EXPECT_EQ(schedule.tick(cardNow), 60.0);
  EXPECT_FALSE(schedule.allTimersComplete()) << "an unstarted duration timer keeps it open";
  started = cardNow;
  EXPECT_EQ(schedule.tick(cardNow.addingSeconds(1)), 1.0);
  // Both ticks come after the 3-second end, but only the first may report completion.
  schedule.tick(cardNow.addingSeconds(3.5));
  schedule.tick(cardNow.addingSeconds(4.5));
  EXPECT_EQ(completed, 1);

  // No timers is not the same as all timers finished: an empty schedule must never call back, or
  // it would complete as soon as it opened.
  int never = 0;
  FullPaneTimerSchedule empty(
      {}, "n", [](const TimerKey&) { return std::optional<kf::Date>(); },
      [](const TimerKey&) { return std::optional<double>(); }, [&] { ++never; });
  empty.tick(cardNow);
  EXPECT_EQ(never, 0);
  EXPECT_EQ(empty.tickInterval(), 60.0);
}

TEST(FullPaneTimerSchedule, judgesTheItemsItWasLastGiven) {
  int completed = 0;
  const auto once = cardTimer(1, u"3s", {}, {{.duration = 3}});
  const auto endless = cardTimer(2, u"3s", u"repeat", {{.duration = 3}});
  const kf::Date started = cardNow;
  FullPaneTimerSchedule schedule(
      {endless}, "n", [&](const TimerKey&) { return std::optional(started); },
      [](const TimerKey&) { return std::optional<double>(); }, [&] { ++completed; });
  schedule.tick(cardNow.addingSeconds(10));
  EXPECT_FALSE(schedule.allTimersComplete()) << "an endless repeat never completes";
  // The note's timers are now the single run, which ran out long ago.
  schedule.setItems({once}, "n");
  schedule.tick(cardNow.addingSeconds(11));
  EXPECT_TRUE(schedule.allTimersComplete());
  EXPECT_EQ(completed, 1);
}

FullPaneCardIdentity identity(uint64_t id, int64_t line, const char* content,
                              bool isDuration = true, const char* path = "n.md") {
  return {.id = document::NodeID{id},
          .key = TimerKey{.vaultPath = path, .lineNumber = line, .content = content},
          .isDuration = isDuration};
}

// kept holds, for each new card, the index of the old card it reuses, or nullopt for a fresh one.
// startsTimer is true for a duration card unless it reuses an old duration card with the same key.
// The key includes path, line and content, so moving a line down restarts its timer even though
// the id, and so the card, stays.
TEST(FullPaneCardMatch, keepsTheCardOfEachIdAndStartsTimersWhoseKeyIsNew) {
  const std::vector<FullPaneCardIdentity> shown{identity(1, 1, "5m"), identity(2, 2, "10s")};
  struct Case {
    const char* name;
    std::vector<FullPaneCardIdentity> next;
    FullPaneCardMatch match;
  };
  const Case cases[] = {
      {"the same cards", shown, {.kept = {0, 1}, .startsTimer = {false, false}}},
      {"a duration edited in place",
       {identity(1, 1, "15m"), identity(2, 2, "10s")},
       {.kept = {0, 1}, .startsTimer = {true, false}}},
      {"a line moved above both",
       {identity(1, 2, "5m"), identity(2, 3, "10s")},
       {.kept = {0, 1}, .startsTimer = {true, true}}},
      {"a timer added between",
       {identity(1, 1, "5m"), identity(3, 2, "1m"), identity(2, 3, "10s")},
       {.kept = {0, std::nullopt, 1}, .startsTimer = {false, true, true}}},
      {"a timer removed", {identity(2, 2, "10s")}, {.kept = {1}, .startsTimer = {false}}},
      {"two swapped", {shown[1], shown[0]}, {.kept = {1, 0}, .startsTimer = {false, false}}},
      {"another note with the same ids",
       {identity(1, 1, "5m", true, "m.md")},
       {.kept = {0}, .startsTimer = {true}}},
      {"a duration turned alarm, then an alarm card",
       {identity(1, 1, "5m", false), identity(4, 4, "9:00", false)},
       {.kept = {0, std::nullopt}, .startsTimer = {false, false}}},
      {"an id given twice keeps one card",
       {identity(1, 1, "5m"), identity(1, 1, "5m")},
       {.kept = {0, std::nullopt}, .startsTimer = {false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matchFullPaneCards(shown, c.next), c.match);
  }
  // A card that turns into a duration card starts its timer as it shows in that form.
  EXPECT_EQ(matchFullPaneCards({identity(1, 1, "5m", false)}, {identity(1, 1, "5m")}).startsTimer,
            std::vector<bool>{true});
}

TEST(FullPaneCardIdentity, namesTheItemItsKeyAndWhetherItIsADurationCard) {
  const auto repeat = cardTimer(4, u"3s", u"repeat", {{.duration = 3}});
  EXPECT_EQ(fullPaneCardIdentity(*repeat, "n.md"), identity(5, 4, "3s"));
  const auto alarm = cardTimer(6, u"9:00", u"alarm", {});
  // The hint decides this: an alarm names a moment and has no duration to start.
  EXPECT_FALSE(fullPaneCardIdentity(*alarm, "n.md").isDuration);
}

TEST(FullPaneTimerLayout, capsTheCardListAndShrinksOneLineTexts) {
  struct Frame {
    double available;
    FullPaneListFrame frame;
  };
  // The list is at most 900 wide, centred, with at least 36 on each side. At 1200 that gives x =
  // (1200 − 900) / 2 = 150; at 600 the width is 600 − 72 = 528. At 50 the margins no longer fit,
  // so the width stops at 0 instead of going negative and x is the middle.
  const Frame frames[] = {
      {1200, {.x = 150, .width = 900}},
      {972, {.x = 36, .width = 900}},
      {600, {.x = 36, .width = 528}},
      {50, {.x = 25, .width = 0}},
  };
  for (const Frame& c : frames) {
    SCOPED_TRACE(c.available);
    EXPECT_EQ(fullPaneListFrame(c.available), c.frame);
  }
  struct Scale {
    double natural;
    double available;
    double scale;
  };
  // The scale is available / natural, never above 1: 300 / 400 = 0.75. A natural width of 0 gives
  // 1, which avoids dividing by zero.
  const Scale scales[] = {
      {400, 500, 1},   {400, 400, 1},    {400, 300, 0.75},
      {400, 200, 0.5}, {400, 100, 0.25},  // below one half too: the whole text, smaller
      {0, 100, 1},     {400, 0, 0},
  };
  for (const Scale& c : scales) {
    SCOPED_TRACE(c.available);
    EXPECT_DOUBLE_EQ(shrinkToFitScale(c.natural, c.available), c.scale);
  }
}

}  // namespace
}  // namespace kestrow::timers
