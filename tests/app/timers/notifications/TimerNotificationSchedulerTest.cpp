/*
 * Runs the scheduler against the in-memory centre, on a fake loop and clock, and checks which
 * requests end up pending. Two inputs meet in it: reports of the timers a note holds, and session
 * states that know when each timer was started or paused. From these the scheduler works out the
 * due dates and brings the centre's pending list in line, asynchronously, so a test settles the
 * loop before it looks. The setting, the authorization and the list of existing notes decide
 * whether requests may stay at all. Later tests feed reports as rendering makes them, up to a
 * rebuilt note.
 */
#include <functional>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/timers/notifications/TimerNotificationScheduler.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/timers/notifications/FakeTimerNotificationCenter.h"

namespace kestrow::timers {
namespace {

using Status = TimerNotificationAuthorization;
using Key = editor::NoteSessionState::TimerKey;
using Spec = markup::TimerInstantSpec;

// 2027-01-15 10:00:00 UTC.
const kf::Date start = kf::Date::fromUnix(1'800'007'200);

// `repeats` without `cycles` describes a timer with no end.
TimerDescriptor duration(Key key, double seconds, bool repeats = false,
                         std::optional<int64_t> cycles = std::nullopt) {
  return TimerDescriptor{.key = std::move(key),
                         .kind = TimerDescriptor::Duration{.totalSeconds = seconds,
                                                           .label = std::nullopt,
                                                           .repeats = repeats,
                                                           .repeatCycles = cycles}};
}

// Alarms need no start in a session state, so tests use them where only the report matters.
TimerDescriptor alarm(Key key, Spec::Shape shape) {
  return TimerDescriptor{.key = std::move(key),
                         .kind = TimerDescriptor::Alarm{.instant = {.shape = shape, .name = {}}}};
}

// Holds one scheduler with one session state registered, not yet started, so that a test can plant
// requests or settings first. The loop is declared first and therefore destroyed last, after
// everything that may have work on it. The setting, clock and centre likewise precede the
// scheduler, whose callbacks refer to them.
class TimerNotificationSchedulerTest : public ::testing::Test {
 protected:
  TimerNotificationSchedulerTest() { scheduler->registerSessionState(state); }

  void settle() { kf::FakeMainLoopClock::settle(); }
  // An empty `setting` leaves the key unset, which the scheduler treats as off.
  void startWith(std::optional<bool> setting) {
    if (setting) defaults.set(std::string(TimerNotificationScheduler::settingKey), *setting);
    scheduler->start();
    settle();
  }
  // Replaces what the scheduler knows of the note: timers missing from the new list lose their
  // requests. The path doubles as the title.
  void report(std::vector<TimerDescriptor> descriptors, const std::string& path = "Plan") {
    scheduler->updateVaultTimers(path, path, std::move(descriptors));
    settle();
  }
  // Due dates in seconds after `start`. They follow the order of the identifiers, which are
  // digests, so compare them directly only when at most one request is pending.
  std::vector<double> fireDates() const {
    std::vector<double> dates;
    for (const auto& [identifier, request] : center->pendingByIdentifier) {
      // Each pending request must carry a numeric date in its user info, or there is nothing to
      // dereference.
      dates.push_back(*requestFireDate(request) - start.unixTime());
    }
    return dates;
  }

  kf::FakeMainLoopClock loop;
  kf::Defaults defaults{"", {}};
  kf::FakeClock clock{start};
  std::shared_ptr<FakeTimerNotificationCenter> center =
      std::make_shared<FakeTimerNotificationCenter>(Status::authorized, true);
  // Shows when the scheduler asks for a centre and that it keeps the one it got.
  int centresMade = 0;
  std::shared_ptr<TimerNotificationScheduler> scheduler = TimerNotificationScheduler::create(
      defaults, [this] { return clock.now(); },
      [this] {
        ++centresMade;
        return center;
      },
      [] { return kf::Calendar::gregorian(kf::TimeZone::utc()); });
  std::shared_ptr<editor::NoteSessionState> state = editor::NoteSessionState::create({}, clock);
};

TEST_F(TimerNotificationSchedulerTest, durationTimerIsPendingUntilItsEndAndLeavesOnPause) {
  startWith(true);
  EXPECT_TRUE(scheduler->isMirroring());
  EXPECT_EQ(center->requestedAuthorizationOptions, std::vector<unsigned>{6});
  EXPECT_EQ(center->categories, timerNotificationCategories());
  const Key key{"Plan", 2, "5m"};
  report({duration(key, 300)});
  // The report alone is not enough: a duration has no end until the session state knows its start.
  EXPECT_TRUE(center->pendingByIdentifier.empty()) << "never started";

  // No new report follows. The change in the session state is what makes the scheduler look again.
  state->ensureTimerStarted(key, start);
  settle();
  EXPECT_EQ(fireDates(), std::vector<double>{300});
  EXPECT_EQ(center->pendingByIdentifier.begin()->first, timerNotificationIdentifier(key));

  clock.advance(60);
  // Pausing names the note and the line, not the whole key. A paused timer has no known end, so
  // its request has to go.
  state->pauseTimers("Plan", 2, clock.now());
  settle();
  EXPECT_TRUE(center->pendingByIdentifier.empty());

  clock.advance(100);
  state->startTimers("Plan", 2, clock.now());
  settle();
  // The 100 s spent paused push the end back by as much, from 300 to 400.
  EXPECT_EQ(fireDates(), std::vector<double>{400}) << "resumed with 240 s left at T + 160";
}

TEST_F(TimerNotificationSchedulerTest, runLengthCountsEveryCycleAndThePausesBetween) {
  startWith(true);
  struct Case {
    bool repeats;
    std::optional<int64_t> cycles;
    double seconds;
    std::vector<double> fire;
  };
  // The second row runs 4 × 1800 = 7200 s with three pauses of one second between the cycles, thus
  // 7203. The later rows have no end to announce: repeating without a count or with a count of
  // zero, a length of zero and an infinite one.
  const std::vector<Case> cases{
      {false, std::nullopt, 300, {300}},
      {true, 4, 1800, {7203}},
      {true, std::nullopt, 1800, {}},
      {true, 0, 1800, {}},
      {false, std::nullopt, 0, {}},
      {false, std::nullopt, std::numeric_limits<double>::infinity(), {}},
  };
  for (const Case& c : cases) {
    // The three rows of 1800 s share one key, so the third also shows that the second row's
    // request is withdrawn once the timer becomes endless.
    const Key key{"Plan", 1, "timer " + std::to_string(c.seconds)};
    state->ensureTimerStarted(key, start);
    report({duration(key, c.seconds, c.repeats, c.cycles)});
    EXPECT_EQ(fireDates(), c.fire) << c.seconds;
  }
}

TEST_F(TimerNotificationSchedulerTest, alarmFiresAtItsNextTimeOfDayOrItsFutureDate) {
  startWith(true);
  struct Case {
    Spec::Shape shape;
    std::vector<double> fire;
    bool repeats;
  };
  // The clock stands at 10:00. 11:00 is an hour away, 09:00 has passed and comes in 23 hours, and
  // 10:00 itself counts as passed, so it takes a full day. Dated alarms fire once, and those in
  // the past leave nothing pending.
  const std::vector<Case> cases{
      {Spec::Time{11, 0}, {3600}, true},
      {Spec::Time{9, 0}, {23 * 3600}, true},
      {Spec::Time{10, 0}, {24 * 3600}, true},
      {Spec::DateTime{2027, 1, 15, 12, 30}, {2.5 * 3600}, false},
      {Spec::Date{2027, 1, 14}, {}, false},
      {Spec::DateTime{2027, 1, 15, 9, 59}, {}, false},
  };
  int line = 0;
  for (const Case& c : cases) {
    // Each row has its own line and so its own identifier. The report also withdraws the alarm of
    // the row before.
    report({alarm({"Plan", ++line, "alarm"}, c.shape)});
    EXPECT_EQ(fireDates(), c.fire) << line;
    if (!c.fire.empty()) {
      // Read only when a request is expected, as `begin` of an empty map must not be dereferenced.
      EXPECT_EQ(center->pendingByIdentifier.begin()->second.trigger.repeats(), c.repeats);
    }
  }
}

TEST_F(TimerNotificationSchedulerTest, equalReportsCauseNoReconciliationAndEditsReplaceTheRequest) {
  startWith(true);
  const Key key{"Plan", 3, "5m"};
  state->ensureTimerStarted(key, start);
  report({duration(key, 300)});
  // Taken after the first report has settled, so that any rise comes from what follows.
  const int queries = center->pendingRequestsCount;
  const int adds = center->addCount;
  report({duration(key, 300)});
  // Not even a query: an equal report is dropped before the centre is asked.
  EXPECT_EQ(center->pendingRequestsCount, queries);

  // A reconciliation of an unchanged note re-adds nothing.
  state->onTimerStateChanged("Plan");
  settle();
  EXPECT_EQ(center->addCount, adds);

  // The content is part of the identifier, so an edit gives a new request and the old one must be
  // removed by name.
  const Key edited{"Plan", 3, "6m"};
  state->ensureTimerStarted(edited, start);
  report({duration(edited, 360)});
  ASSERT_EQ(center->pendingByIdentifier.size(), 1u);
  EXPECT_EQ(center->pendingByIdentifier.begin()->first, timerNotificationIdentifier(edited));
  // The batch names the old identifier alone, so the removal does not touch the new request.
  EXPECT_EQ(center->removedIdentifierBatches.back(),
            std::vector<std::string>{timerNotificationIdentifier(key)});
}

TEST_F(TimerNotificationSchedulerTest, reconciliationLeavesOtherNotesAndForeignRequestsAlone) {
  startWith(true);
  // Lacks the prefix, so it belongs to no note.
  center->pendingByIdentifier["other.app"] = TimerNotificationRequest{.identifier = "other.app"};
  // Has the prefix but no path in its user info, so no note can be shown to own it.
  auto pathless = makeTimerNotificationRequest({"Plan", 9, "1m"}, {}, "Plan", start);
  pathless.content.userInfo.erase("vaultPath");
  center->pendingByIdentifier[pathless.identifier] = pathless;
  const Key other{"Other", 1, "5m"};
  state->ensureTimerStarted(other, start);
  report({duration(other, 300)}, "Other");
  // An empty report says that "Plan" has no timers. It must not reach the request of "Other" or
  // the two planted above.
  report({});
  EXPECT_EQ(center->pendingByIdentifier.size(), 3u);
  EXPECT_TRUE(center->removedIdentifierBatches.empty());
}

TEST_F(TimerNotificationSchedulerTest, deniedOrFailedAuthorizationPublishesTheStatusAndClearsAll) {
  struct Case {
    Status status;
    bool result;
    bool fails;
  };
  // In the first row the user refuses, which turns the status to denied. In the second the request
  // itself fails, so the status stays undetermined although the result would have been true.
  for (const Case& c : std::vector<Case>{{Status::notDetermined, false, false},
                                         {Status::notDetermined, true, true}}) {
    // Each row has its own settings, so the fixture's scheduler takes no part.
    kf::Defaults settings{"", {}};
    auto refusing = std::make_shared<FakeTimerNotificationCenter>(c.status, c.result);
    if (c.fails) refusing->authorizationError = TimerNotificationError{"no"};
    // Planted before the start, as if left from earlier: without permission it has to be cleared
    // too.
    refusing->pendingByIdentifier["kestrow.timer.x"] = TimerNotificationRequest{};
    auto denied = TimerNotificationScheduler::create(
        settings, [this] { return clock.now(); }, [refusing] { return refusing; });
    settings.set(std::string(TimerNotificationScheduler::settingKey), true);
    denied->start();
    settle();
    EXPECT_FALSE(denied->isMirroring());
    EXPECT_EQ(denied->authorizationStatus().get(),
              c.fails ? Status::notDetermined : Status::denied);
    // Cleared by a single call that removes everything, not by identifiers.
    EXPECT_EQ(refusing->removeAllCount, 1);
    EXPECT_TRUE(refusing->pendingByIdentifier.empty());
  }
}

TEST_F(TimerNotificationSchedulerTest, settingOffRemovesEverythingAndOnReconcilesEveryNoteSeen) {
  startWith(std::nullopt);
  const Key key{"Plan", 1, "5m"};
  state->ensureTimerStarted(key, start);
  // Reports are remembered while the setting is off, so turning it on needs no new report.
  report({duration(key, 300)});
  EXPECT_EQ(centresMade, 0) << "no centre while the setting is off";

  defaults.set(std::string(TimerNotificationScheduler::settingKey), true);
  settle();
  EXPECT_EQ(center->pendingByIdentifier.size(), 1u);

  // A value of the wrong type counts as off and clears the centre, just as false would.
  defaults.set(std::string(TimerNotificationScheduler::settingKey), std::string("yes"));
  settle();
  EXPECT_FALSE(scheduler->isMirroring()) << "a text is no Boolean";
  EXPECT_EQ(center->removeAllCount, 1);
  EXPECT_TRUE(center->pendingByIdentifier.empty());

  defaults.set(std::string(TimerNotificationScheduler::settingKey), true);
  settle();
  // The request returns from the remembered report, since the centre had been emptied.
  EXPECT_EQ(center->pendingByIdentifier.size(), 1u);
  // Authorization is asked for each time mirroring turns on, while the centre is made once and
  // kept.
  EXPECT_EQ(center->requestedAuthorizationOptions.size(), 2u);
  EXPECT_EQ(centresMade, 1);
}

TEST_F(TimerNotificationSchedulerTest, workArrivingWhileTheCentreAnswersIsPickedUpByTheSameWorker) {
  startWith(true);
  // Held only after the start, so that the authorization steps are already done and the waiting
  // operation belongs to the report.
  center->holdCompletions = true;
  const Key first{"Plan", 1, "5m"};
  const Key second{"Notes", 1, "5m"};
  state->ensureTimerStarted(first, start);
  state->ensureTimerStarted(second, start);
  scheduler->updateVaultTimers("Plan", "Plan", {duration(first, 300)});
  settle();
  ASSERT_EQ(center->waitingCount(), 1);
  // Arrives while the worker is suspended in the centre. A second worker would show as a second
  // waiter.
  scheduler->updateVaultTimers("Notes", "Notes", {duration(second, 300)});
  settle();
  EXPECT_EQ(center->waitingCount(), 1) << "one operation at a time";
  // Lets one operation through at a time until no work is left, so the test does not depend on how
  // many operations the scheduler needs.
  while (!scheduler->isIdle()) {
    center->completeOne();
    settle();
  }
  // Both notes are there, so the late report was neither lost nor left for a later change.
  EXPECT_EQ(center->pendingByIdentifier.size(), 2u);
}

TEST_F(TimerNotificationSchedulerTest, failedAddIsLoggedAndTheOthersStillAdded) {
  startWith(true);
  const Key failing{"Plan", 1, "5m"};
  const Key fine{"Plan", 2, "5m"};
  state->ensureTimerStarted(failing, start);
  state->ensureTimerStarted(fine, start);
  // The centre refuses this identifier and stores nothing for it. The other timer of the same
  // report must still get its request.
  center->failingIdentifiers = {timerNotificationIdentifier(failing)};
  report({duration(failing, 300), duration(fine, 300)});
  ASSERT_EQ(center->pendingByIdentifier.size(), 1u);
  EXPECT_EQ(center->pendingByIdentifier.begin()->first, timerNotificationIdentifier(fine));
}

TEST_F(TimerNotificationSchedulerTest, notesNoLongerListedLoseTheirRequests) {
  std::set<std::string> listed{"Plan", "Gone"};
  // The callback reads the set itself, so erasing from it later changes the answers at once.
  scheduler->setListedNotes([&](const std::string& path) { return listed.contains(path); });
  // A request left by an earlier run for a note that is no longer there.
  const auto leftover = makeTimerNotificationRequest({"Old", 1, "5m"}, {}, "Old", start);
  // Planted before the start, and its note is never reported, so the list of notes alone can
  // decide that it goes.
  center->pendingByIdentifier[leftover.identifier] = leftover;
  startWith(true);
  EXPECT_FALSE(center->pendingByIdentifier.contains(leftover.identifier));

  report({alarm({"Gone", 1, "11:00"}, Spec::Time{11, 0})}, "Gone");
  report({alarm({"Plan", 1, "11:00"}, Spec::Time{11, 0})}, "Plan");
  ASSERT_EQ(center->pendingByIdentifier.size(), 2u);
  listed.erase("Gone");
  // Editing the set makes no signal of its own, so the scheduler has to be told to check the notes
  // again.
  scheduler->noteListChanged();
  settle();
  ASSERT_EQ(center->pendingByIdentifier.size(), 1u);
  EXPECT_EQ(center->pendingByIdentifier.begin()->first,
            timerNotificationIdentifier({"Plan", 1, "11:00"}));
  // The remembered report must go as well, or a later pass over all notes could add the request
  // again.
  EXPECT_FALSE(scheduler->vaultTimers().contains("Gone"));
}

TEST_F(TimerNotificationSchedulerTest, startDatesComeFromTheStateThatReportedTheNote) {
  startWith(true);
  auto second = editor::NoteSessionState::create({}, clock);
  const Key key{"Plan", 1, "5m"};
  state->ensureTimerStarted(key, start);
  // The same timer with a start 100 s later: 300 or 400 in the result tells which state was asked.
  second->ensureTimerStarted(key, start.addingSeconds(100));
  // The first window reported the note's timers while it was the active one.
  report({duration(key, 300)});
  // Registered after the report. If the newest state were used, the next check would find 400.
  scheduler->registerSessionState(second);
  state->onTimerStateChanged("Plan");
  settle();
  EXPECT_EQ(fireDates(), std::vector<double>{300});
  // A change in the second state makes it the source for this note: started at 200 and running 300
  // s, the timer ends at 500.
  second->restartTimers("Plan", 1, start.addingSeconds(200));
  settle();
  EXPECT_EQ(fireDates(), std::vector<double>{500});
}

using Reported = rendered::TimerNotificationDescriptor;

// Builds a report as rendering hands it over, with UTF-16 text. Exactly one of `duration` and
// `alarm` is set.
Reported reportedDuration(int64_t line, kf::Text content, double seconds,
                          std::optional<kf::Text> lastPhase = std::nullopt, bool repeats = false) {
  return Reported{.lineNumber = line,
                  .content = std::move(content),
                  .duration = Reported::Duration{.totalSeconds = seconds,
                                                 .lastPhaseName = std::move(lastPhase),
                                                 .repeats = repeats,
                                                 .repeatCycles = std::nullopt},
                  .alarm = std::nullopt};
}

// The time is 11:00 whatever the words say, so rows can vary the words alone.
Reported reportedAlarm(int64_t line, kf::Text content) {
  return Reported{.lineNumber = line,
                  .content = std::move(content),
                  .duration = std::nullopt,
                  .alarm = Reported::Alarm{.instant = {.shape = Spec::Time{11, 0}, .name = {}}}};
}

TEST_F(TimerNotificationSchedulerTest, aReportAfterAnotherHoldsWhatItHoldsAloneAndMovesLinesOnly) {
  // The words are chosen for their lengths: é is one UTF-16 unit but two bytes in UTF-8, the alarm
  // clock one unit and three bytes, the tomato two units and four bytes. Comparing the two forms
  // by equal positions would fail on them.
  const std::vector<Reported> first = {reportedDuration(2, u"5m caf\u00e9", 300, u"rest"),
                                       reportedAlarm(9, u"\u23f0 11:00"),
                                       reportedDuration(14, u"\U0001F345 25m", 1500)};
  const auto moved = [&](std::vector<Reported> list, int64_t from, int64_t delta) {
    for (Reported& timer : list) {
      if (timer.lineNumber >= from) timer.lineNumber += delta;
    }
    return list;
  };
  // Combines an edit with a move of the lower lines, so a shortcut that only carries over new line
  // numbers must still notice the edit.
  const auto changed = [&](size_t at, const std::function<void(Reported&)>& change) {
    std::vector<Reported> list = moved(first, 5, 1);
    change(list[at]);
    return list;
  };
  struct Case {
    const char* name;
    std::vector<Reported> firstReport;
    std::vector<Reported> second;
    kf::Text secondTitle = u"Plan";
    // Whether the second report leaves work to do. An equal report is the one row where it does
    // not.
    bool scheduled = true;
  };
  // Most edits keep the length, as é to è does, where the UTF-8 forms differ in the last byte
  // alone. Two rows change the length by one unit, and others keep the words and alter the phase,
  // the duration, the kind or the title.
  const std::vector<Case> cases = {
      {.name = "the same report", .firstReport = first, .second = first, .scheduled = false},
      {.name = "the timers below a Return moved",
       .firstReport = first,
       .second = moved(first, 5, 1)},
      {.name = "every timer moved up", .firstReport = first, .second = moved(first, 0, -1)},
      {.name = "a lone surrogate read as U+FFFD both times",
       .firstReport = {reportedDuration(3, u"\xD83C 5m", 300)},
       .second = {reportedDuration(4, u"\xD83C 5m", 300)}},
      {.name = "words changed past a wide character",
       .firstReport = first,
       .second = changed(0, [](Reported& t) { t.content = u"5m caf\u00e8"; })},
      {.name = "words changed after an emoji",
       .firstReport = first,
       .second = changed(2, [](Reported& t) { t.content = u"\U0001F345 26m"; })},
      {.name = "words grew",
       .firstReport = first,
       .second = changed(1, [](Reported& t) { t.content += u" "; })},
      {.name = "words shrank",
       .firstReport = first,
       .second = changed(0, [](Reported& t) { t.content.pop_back(); })},
      {.name = "the last phase renamed",
       .firstReport = first,
       .second = changed(0, [](Reported& t) { t.duration->lastPhaseName = u"work"; })},
      {.name = "a last phase named",
       .firstReport = first,
       .second = changed(2, [](Reported& t) { t.duration->lastPhaseName = u"break"; })},
      {.name = "a duration made endless",
       .firstReport = first,
       .second = changed(2, [](Reported& t) { t.duration->repeats = true; })},
      {.name = "a duration changed",
       .firstReport = first,
       .second = changed(0, [](Reported& t) { t.duration->totalSeconds = 360; })},
      {.name = "an alarm became a duration",
       .firstReport = first,
       .second =
           changed(1, [](Reported& t) { t = reportedDuration(t.lineNumber, t.content, 60); })},
      {.name = "a timer added",
       .firstReport = first,
       .second =
           [&] {
             std::vector<Reported> list = moved(first, 5, 1);
             list.push_back(reportedAlarm(30, u"12:00"));
             return list;
           }()},
      {.name = "the note renamed",
       .firstReport = first,
       .second = moved(first, 5, 1),
       .secondTitle = u"Plan \u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes both reports, while `alone` takes just the second. Whatever is reused from the first
    // report, the two must end up with equal timers.
    const auto fresh = TimerNotificationScheduler::create(
        defaults, [this] { return clock.now(); }, [this] { return center; });
    const auto alone = TimerNotificationScheduler::create(
        defaults, [this] { return clock.now(); }, [this] { return center; });
    fresh->updateNote(u"Plan", u"Plan", c.firstReport);
    settle();
    // The first report's work has to be finished, or the check after the second could not tell
    // whose work is pending.
    ASSERT_TRUE(fresh->isIdle());
    fresh->updateNote(u"Plan", c.secondTitle, c.second);
    // Read before settling, since settling would finish the work and hide it.
    EXPECT_EQ(!fresh->isIdle(), c.scheduled);
    alone->updateNote(u"Plan", c.secondTitle, c.second);
    EXPECT_EQ(fresh->vaultTimers(), alone->vaultTimers());
    settle();
  }
}

// A note whose section headings draw timers reports them as its other timers: the one started
// is due at its end, under its heading's line; the same words in another heading are another
// timer, not started.
TEST_F(TimerNotificationSchedulerTest, aTimerInASectionHeadingIsDueWhenItEnds) {
  startWith(true);
  auto note = std::make_shared<rendered::NoteRenderInstance>();
  note->vaultPath.set(u"Plan");
  // The note and the scheduler share this state, so a start recorded in it reaches the scheduler
  // without another rebuild.
  note->sessionState = state;
  // A plain pointer that owns nothing. The note is local to the test and so ends before the
  // fixture's scheduler.
  note->timerNotifications = scheduler.get();
  formatting::InlineEmbedSpan timer{.type = formatting::InlineEmbedType::timer};
  // These words become the content part of the timer's key, not the heading's whole text.
  timer.content.rawText = u"5m";
  const auto heading = [&](int64_t line) {
    return rendered::test::makeItem(
        {.type = markup::ItemType::heading,
         .line = line,
         .text = u"Steep {: 5m}",
         .segments = {{formatting::InlineSegment::Literal{u"Steep "}}, {timer}}});
  };
  ASSERT_TRUE(note->rebuild({.nodes = {rendered::test::makeItem({.line = 0, .text = u"kettle"}),
                                       heading(1), rendered::test::makeItem({.line = 2}),
                                       heading(3), rendered::test::makeItem({.line = 4})}}));
  settle();
  EXPECT_TRUE(center->pendingByIdentifier.empty()) << "never started";

  state->ensureTimerStarted(Key{"Plan", 3, "5m"}, start);
  settle();
  EXPECT_EQ(fireDates(), std::vector<double>{300});
  // The identifier includes the line, which proves that the pending request is the one of the
  // lower heading.
  EXPECT_EQ(center->pendingByIdentifier.begin()->first,
            timerNotificationIdentifier(Key{"Plan", 3, "5m"}));
}

}  // namespace
}  // namespace kestrow::timers
