/*
 * Checks the snapshot that TimerTickInput::make takes of a note's timer items together with the
 * start dates and paused times stored for them in the session state. Stored values are found by a
 * key of note path, line and words, so the tests write keys into the state and then compare
 * snapshots. The last test asks the state directly whether it holds timers of a given note.
 */
#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/timers/TimerTickInput.h"
#include "core/document/ItemNode.h"
#include "tests/app/timers/TimerTestItems.h"

namespace kestrow::timers {
namespace {

using TimerKey = editor::NoteSessionState::TimerKey;

class TimerTickInputTest : public ::testing::Test {
 protected:
  void startTimer(const TimerKey& key, kf::Date date) {
    state_->timerStartDates.modify([&](auto& map) { map[key] = date; });
  }

  std::shared_ptr<editor::NoteSessionState> state_ = editor::NoteSessionState::create({});
  std::vector<document::ItemPtr> items_{lineItem(markup::ItemType::plainText, 0, u"text"),
                                        lineItem(markup::ItemType::timer, 1, u"5m", u"repeat"),
                                        lineItem(markup::ItemType::timer, 3, u"9:00", u"since")};
};

TEST_F(TimerTickInputTest, keepsTheTimerItemsInOrderWithTheirStoredState) {
  // The key holds the bare words, 5m, while the entry made from the same item reads repeat:5m with
  // its hint in front.
  startTimer(TimerKey{.vaultPath = "a.md", .lineNumber = 1, .content = "5m"},
             kf::Date{.secondsSinceReference = 100});
  state_->timerPausedElapsed.modify([](auto& map) {
    map[TimerKey{.vaultPath = "a.md", .lineNumber = 3, .content = "9:00"}] = 42;
  });
  const TimerTickInput input = TimerTickInput::make(items_, true, "a.md", *state_);
  EXPECT_EQ(input.vaultPath, "a.md");
  EXPECT_TRUE(input.hasInlineTimers);
  ASSERT_EQ(input.entries.size(), 2u);
  EXPECT_EQ(input.entries[0].line, 1);
  EXPECT_EQ(input.entries[0].words, "repeat:5m");
  EXPECT_EQ(input.entries[0].startDate, kf::Date{.secondsSinceReference = 100});
  EXPECT_EQ(input.entries[0].pausedElapsed, std::nullopt);
  EXPECT_EQ(input.entries[1].line, 3);
  EXPECT_EQ(input.entries[1].words, "since:9:00");
  EXPECT_EQ(input.entries[1].startDate, std::nullopt);
  EXPECT_EQ(input.entries[1].pausedElapsed, 42);
}

TEST_F(TimerTickInputTest, differsWhenAnyTimerStateOrOrderDiffers) {
  const TimerTickInput before = TimerTickInput::make(items_, false, "a.md", *state_);
  EXPECT_EQ(before, TimerTickInput::make(items_, false, "a.md", *state_));

  state_->timerPausedElapsed.modify(
      [](auto& map) { map[TimerKey{.vaultPath = "a.md", .lineNumber = 1, .content = "5m"}] = 3; });
  EXPECT_NE(before, TimerTickInput::make(items_, false, "a.md", *state_));
  // Each change is taken back before the next, so every inequality below comes from a single
  // difference.
  state_->timerPausedElapsed.set({});

  // A default date still counts as a start date, which differs from having none.
  startTimer(TimerKey{.vaultPath = "a.md", .lineNumber = 1, .content = "5m"}, kf::Date{});
  EXPECT_NE(before, TimerTickInput::make(items_, false, "a.md", *state_));
  state_->timerStartDates.set({});

  // The same two timer lines swapped.
  const std::vector<document::ItemPtr> swapped{
      lineItem(markup::ItemType::timer, 1, u"9:00", u"since"),
      lineItem(markup::ItemType::timer, 3, u"5m", u"repeat")};
  EXPECT_NE(before, TimerTickInput::make(swapped, false, "a.md", *state_));
  EXPECT_NE(before, TimerTickInput::make(items_, true, "a.md", *state_));
}

TEST_F(TimerTickInputTest, tellsWhetherTheStateHoldsTimersOfANote) {
  struct Case {
    const char* name;
    std::vector<TimerKey> started;
    std::vector<TimerKey> paused;
    bool holds;
  };
  // The path alone decides, so a negative line and empty content still count as a timer of b.md.
  // The other two keys have paths just longer and just shorter than b.md, which a comparison by
  // prefix would wrongly accept.
  const TimerKey ofNote{.vaultPath = "b.md", .lineNumber = -3, .content = ""};
  const TimerKey longer{.vaultPath = "b.md2", .lineNumber = 1, .content = "5m"};
  const TimerKey shorter{.vaultPath = "b", .lineNumber = 1, .content = "5m"};
  const Case cases[] = {
      {.name = "nothing", .started = {}, .paused = {}, .holds = false},
      {.name = "started", .started = {shorter, ofNote, longer}, .paused = {}, .holds = true},
      {.name = "paused", .started = {longer}, .paused = {ofNote}, .holds = true},
      {.name = "other notes only",
       .started = {shorter, longer},
       .paused = {longer},
       .holds = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's state, so both maps are emptied before each one.
    state_->timerStartDates.set({});
    state_->timerPausedElapsed.set({});
    for (const TimerKey& key : c.started) startTimer(key, kf::Date{});
    state_->timerPausedElapsed.modify([&](auto& map) {
      for (const TimerKey& key : c.paused) map[key] = 1;
    });
    EXPECT_EQ(holdsTimerStateOf(*state_, "b.md"), c.holds);
  }
}

}  // namespace
}  // namespace kestrow::timers
