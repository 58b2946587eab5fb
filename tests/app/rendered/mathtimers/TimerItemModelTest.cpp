/*
 * Drives the model of a timer item through its life with clocks that the tests move by hand.
 * scheduleStart takes effect one main-loop turn later and stores a start date in the session under
 * the model's key; the time left then follows from that date and the tick. Moving clock_ alone
 * does not reach the model: tick_.setNow has to pass the new time on. Clicks restart or copy, and
 * a timer whose line moves gets a new key and a new start.
 */
#include <gtest/gtest.h>

#include "app/rendered/mathtimers/TimerItemModel.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/timers/TimerTickClock.h"
#include "core/markup/DurationParser.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered {
namespace {

class RecordingPasteboard final : public Pasteboard {
 public:
  void writePlainText(std::string text) override { written.push_back(std::move(text)); }
  std::vector<std::string> written;
};

document::ItemPtr timerItem(const char16_t* text, std::optional<kf::Text> hint = std::nullopt) {
  auto item = test::makeItem(
      {.type = markup::ItemType::timer, .line = 4, .text = text, .ownHint = std::move(hint)});
  // Gives the item its phases, as the model shows a duration only if the text parses: "10s" does,
  // "soon" does not.
  item->setParsedPhases(markup::DurationParser::parse(text));
  return item;
}

class TimerItemModelTest : public ::testing::Test {
 protected:
  TimerItemModel::Inputs inputs(document::ItemPtr node,
                                std::optional<std::string> path = "Plan.kestrow") {
    // The model gets plain pointers to the fixture's clocks and pasteboard but a shared pointer to
    // the session. A test that wants another session must replace session_ before it calls this.
    return {.node = std::move(node),
            .vaultPath = std::move(path),
            .session = session_,
            .tick = &tick_,
            .clock = &clock_,
            .pasteboard = &pasteboard_};
  }
  // Empty both when the model has no key and when the session holds no start for that key.
  std::optional<kf::Date> startOf(const TimerItemModel& model) {
    const auto key = model.key();
    if (!key) return std::nullopt;
    const auto& dates = session_->timerStartDates.get();
    const auto found = dates.find(*key);
    return found == dates.end() ? std::nullopt : std::optional(found->second);
  }

  kf::FakeMainLoopClock loop_;
  // Must stay above tick_ and session_: members are initialized in the order of their declaration,
  // and both of those read this clock.
  kf::FakeClock clock_{kf::Date{.secondsSinceReference = 800'000'000}};
  timers::TimerTickClock tick_{clock_.now()};
  std::shared_ptr<editor::NoteSessionState> session_ =
      editor::NoteSessionState::create(std::nullopt, clock_);
  RecordingPasteboard pasteboard_;
};

TEST_F(TimerItemModelTest, startsWhenShownAndFollowsTheTickWhileRunning) {
  TimerItemModel model(inputs(timerItem(u"10s")));
  // A duration timer that has not started shows its full time and ignores the tick.
  EXPECT_FALSE(model.followsTick());
  EXPECT_EQ(model.duration()->clock, u"0:10");
  model.scheduleStart();
  EXPECT_FALSE(startOf(model));  // one main-loop turn later
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(startOf(model), clock_.now());
  EXPECT_TRUE(model.followsTick());

  int changes = 0;
  auto connection = model.changed().connect([&] { ++changes; });
  clock_.advance(4);
  tick_.setNow(clock_.now());
  EXPECT_EQ(changes, 1);
  // Four of the ten seconds have passed, which leaves 0:06.
  EXPECT_EQ(model.duration()->clock, u"0:06");
  clock_.advance(6);
  tick_.setNow(clock_.now());
  EXPECT_TRUE(model.duration()->isFinished);
  EXPECT_FALSE(model.followsTick());
  clock_.advance(1);
  tick_.setNow(clock_.now());
  // The ticks at 4 and 10 seconds each raised one change. At 10 the timer finished and stopped
  // following, so the tick at 11 raised none.
  EXPECT_EQ(changes, 2);

  // A click restarts it from the first phase, and it runs again.
  EXPECT_EQ(model.click(false), TimerItemModel::ClickOutcome::restarted);
  EXPECT_EQ(startOf(model), clock_.now());
  EXPECT_TRUE(model.followsTick());
  tick_.setNow(clock_.now());
  EXPECT_EQ(model.duration()->clock, u"0:10");
  connection.disconnect();
}

TEST_F(TimerItemModelTest, aControlClickCopiesTheMarkupLineOnly) {
  TimerItemModel model(inputs(timerItem(u"25m Work", u"repeat"), "Plan.kestrow"));
  model.scheduleStart();
  kf::FakeMainLoopClock::settle();
  const auto started = startOf(model);
  clock_.advance(30);
  EXPECT_EQ(model.click(true), TimerItemModel::ClickOutcome::copied);
  // The copied line is built from the hint and the text, with a colon before the hint.
  EXPECT_EQ(pasteboard_.written, (std::vector<std::string>{":repeat 25m Work"}));
  // Thirty seconds have passed since the start, so a restart by the same click would show here as
  // a later date.
  EXPECT_EQ(startOf(model), started);
}

TEST_F(TimerItemModelTest, aNoteWithoutAPathStartsNoTimer) {
  for (const std::optional<std::string>& path :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    TimerItemModel model(inputs(timerItem(u"10s"), path));
    // Without a key there is nothing to store a start under, so neither the scheduled start nor
    // the click reaches the session, and the full time stays on show.
    EXPECT_FALSE(model.key());
    model.scheduleStart();
    kf::FakeMainLoopClock::settle();
    (void)model.click(false);
    EXPECT_TRUE(session_->timerStartDates.get().empty());
    EXPECT_EQ(model.duration()->clock, u"0:10");
  }
}

TEST_F(TimerItemModelTest, compactAndInvalidTimersNeitherStartNorReact) {
  auto compact = inputs(timerItem(u"10s"));
  // Set before the model is built, since the inputs are moved into it on the next line.
  compact.isCompactMediaPreview = true;
  TimerItemModel preview(std::move(compact));
  preview.scheduleStart();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(preview.click(false), TimerItemModel::ClickOutcome::ignored);
  EXPECT_FALSE(preview.followsTick());

  TimerItemModel invalid(inputs(timerItem(u"soon")));
  invalid.scheduleStart();
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(invalid.duration());
  // Checks both models at once, as they share the session.
  EXPECT_TRUE(session_->timerStartDates.get().empty());

  // Alarms depend on the time alone: they follow the tick, clicks do nothing.
  auto alarmItem =
      test::makeItem({.type = markup::ItemType::timer, .text = u"23:59", .ownHint = u"alarm"});
  TimerItemModel alarm(inputs(alarmItem));
  // True without any scheduled start, unlike a duration timer, which has to be running first.
  EXPECT_TRUE(alarm.followsTick());
  EXPECT_EQ(alarm.click(false), TimerItemModel::ClickOutcome::ignored);
}

TEST_F(TimerItemModelTest, aTimerMovedToAnotherLineStartsAgainFromTheBeginning) {
  // A line added above (Return, a tick's completing line) or taken away (an undo) moves the
  // item in place; the session lets the old key go, and the moved timer runs from its start.
  for (const int64_t delta : {int64_t{1}, int64_t{-1}, int64_t{3}}) {
    SCOPED_TRACE(delta);
    // A new session for each round, or starts kept from the round before would break the count of
    // one below.
    session_ = editor::NoteSessionState::create(std::nullopt, clock_);
    document::ItemPtr node = timerItem(u"3m brew");
    TimerItemModel model(inputs(node));
    model.scheduleStart();
    kf::FakeMainLoopClock::settle();
    clock_.advance(20);
    tick_.setNow(clock_.now());
    // 3 minutes less 20 seconds.
    EXPECT_EQ(model.duration()->clock, u"2:40");

    node->moveLines(delta, 0);
    const auto moved = *model.key();
    EXPECT_EQ(moved.lineNumber, 4 + delta);
    // Only the listed key is kept, so the old start goes. The model reacts by scheduling a new
    // start, which is stored only after the main loop has turned.
    session_->pruneTimers("Plan.kestrow", {moved});
    EXPECT_TRUE(model.isStartPending());
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(startOf(model), clock_.now());
    EXPECT_EQ(session_->timerStartDates.get().size(), 1U);
    EXPECT_TRUE(model.followsTick());
    clock_.advance(5);
    tick_.setNow(clock_.now());
    // 180 - 5 = 175 seconds. Had the old start been carried over, 25 seconds would be gone and the
    // clock would read 2:35.
    EXPECT_EQ(model.duration()->clock, u"2:55");

    // A click restarts the moved timer.
    clock_.advance(10);
    EXPECT_EQ(model.click(false), TimerItemModel::ClickOutcome::restarted);
    EXPECT_EQ(startOf(model), clock_.now());
  }
}

TEST_F(TimerItemModelTest, aTimerNeverShownDoesNotStartWhenTheSessionChanges) {
  document::ItemPtr node = timerItem(u"3m brew");
  TimerItemModel model(inputs(node));
  node->moveLines(1, 0);
  session_->ensureTimerStarted({"Plan.kestrow", 40, "10s"}, clock_.now());
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(startOf(model));
}

}  // namespace
}  // namespace kestrow::rendered
