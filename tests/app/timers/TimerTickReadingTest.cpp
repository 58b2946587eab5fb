#include <functional>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/timers/TimerTickReading.h"
#include "core/document/ItemNode.h"
#include "tests/app/timers/TimerTestItems.h"

namespace kestrow::timers {
namespace {

using Items = std::vector<document::ItemPtr>;
using TimerKey = editor::NoteSessionState::TimerKey;

document::ItemPtr timerItem(int64_t line, kf::Text text, std::optional<kf::Text> hint = {}) {
  return lineItem(markup::ItemType::timer, line, std::move(text), std::move(hint));
}

void setItemWords(document::ItemNode& node, kf::Text text) {
  formatting::InlineContent content = node.content();
  content.rawText = text;
  content.segments = {formatting::InlineSegment{formatting::InlineSegment::Literal{text}}};
  node.setContent(std::move(content));
}

// Every item from `from` on moved `delta` lines, as a Return or a joined line moves them.
void moveItemsFrom(Items& items, size_t from, int64_t delta) {
  for (size_t i = from; i < items.size(); ++i) items[i]->moveLines(delta, 0);
}

// A note's items, edited as typing edits them: the reading read again after each edit gives
// what a fresh input gives, tells a change exactly when that input differs from the last one,
// and makes again only the entries of the timers whose words or hints changed.
TEST(TimerTickReading, readsAnEditedNoteAsAFreshInputMakingOnlyTheChangedEntries) {
  struct Case {
    const char* name;
    std::function<void(Items&)> edit;
    int64_t entriesMade;
    // The timers read as before but for their lines: a reading told so and given the lines
    // alone reads the same.
    bool linesOnly = false;
  };
  const Case cases[] = {
      {"a Return above the timers", [](Items& items) { moveItemsFrom(items, 0, 1); }, 0, true},
      {"a Return below the timers",
       [](Items& items) { items.push_back(lineItem(markup::ItemType::plainText, 6, u"new")); }, 0,
       true},
      {"a Return between two timers", [](Items& items) { moveItemsFrom(items, 3, 1); }, 0, true},
      {"a Return inside a timer's line",
       [](Items& items) {
         setItemWords(*items[1], u"5");
         moveItemsFrom(items, 2, 1);
         items.insert(items.begin() + 2, lineItem(markup::ItemType::plainText, 2, u"m"));
       },
       1},
      {"a timer's line edited", [](Items& items) { setItemWords(*items[2], u"20s"); }, 1},
      {"a timer's hint edited", [](Items& items) { items[3]->setOwnLanguageHint(u"alarm"); }, 1},
      {"a timer removed",
       [](Items& items) {
         items.erase(items.begin() + 2);
         moveItemsFrom(items, 2, -1);
       },
       0},
      {"a timer added",
       [](Items& items) {
         moveItemsFrom(items, 3, 1);
         items.insert(items.begin() + 3, timerItem(3, u"1h"));
       },
       1},
      {"a timer made again with the same words",
       [](Items& items) { items[2] = timerItem(2, u"10s"); }, 1},
      {"a timer turned into a line of text",
       [](Items& items) { items[1]->setType(markup::ItemType::plainText); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A timer started and one paused: their keys follow the lines, so a moved timer may come to
    // read a start date or lose one.
    const auto state = editor::NoteSessionState::create({});
    state->timerStartDates.modify([](auto& map) {
      map[TimerKey{.vaultPath = "a.md", .lineNumber = 2, .content = "5m"}] =
          kf::Date{.secondsSinceReference = 100};
    });
    state->timerPausedElapsed.modify([](auto& map) {
      map[TimerKey{.vaultPath = "a.md", .lineNumber = 2, .content = "10s"}] = 4;
    });
    Items items{lineItem(markup::ItemType::plainText, 0, u"text"), timerItem(1, u"5m", u"repeat"),
                timerItem(2, u"10s"), timerItem(4, u"9:00", u"since")};
    TimerTickReading reading;
    ASSERT_TRUE(reading.read(items, false, "a.md", *state));
    ASSERT_EQ(reading.input(), TimerTickInput::make(items, false, "a.md", *state));
    TimerTickReading movedReading = reading;
    const int64_t madeBefore = reading.entriesMade();
    const TimerTickInput before = reading.input();

    c.edit(items);
    const TimerTickInput fresh = TimerTickInput::make(items, false, "a.md", *state);
    if (c.linesOnly) {
      std::vector<int64_t> lines;
      for (const auto& item : items) {
        if (item->type() == markup::ItemType::timer) lines.push_back(item->lineNumber());
      }
      EXPECT_EQ(movedReading.readMoved(lines, false, "a.md", *state), fresh != before);
      EXPECT_EQ(movedReading.input(), fresh);
      EXPECT_EQ(movedReading.entriesMade(), madeBefore);
    }
    EXPECT_EQ(reading.read(items, false, "a.md", *state), fresh != before);
    EXPECT_EQ(reading.input(), fresh);
    EXPECT_EQ(reading.entriesMade() - madeBefore, c.entriesMade);
    // Read again unchanged: nothing to tell, nothing made.
    EXPECT_FALSE(reading.read(items, false, "a.md", *state));
    EXPECT_EQ(reading.entriesMade() - madeBefore, c.entriesMade);
  }
}

TEST(TimerTickReading, tellsAChangeOfTheNoteOrOfItsStoredState) {
  const auto state = editor::NoteSessionState::create({});
  const Items items{timerItem(1, u"5m"), timerItem(3, u"9:00", u"since")};
  TimerTickReading reading;
  ASSERT_TRUE(reading.read(items, false, "a.md", *state));
  EXPECT_FALSE(reading.read(items, false, "a.md", *state));
  EXPECT_TRUE(reading.read(items, true, "a.md", *state));
  EXPECT_TRUE(reading.read(items, true, "b.md", *state));

  state->timerStartDates.modify([](auto& map) {
    map[TimerKey{.vaultPath = "b.md", .lineNumber = 1, .content = "5m"}] = kf::Date{};
  });
  EXPECT_TRUE(reading.read(items, true, "b.md", *state));
  EXPECT_EQ(reading.input(), TimerTickInput::make(items, true, "b.md", *state));
  // Back to the note without stored state.
  EXPECT_TRUE(reading.read(items, true, "a.md", *state));
  EXPECT_EQ(reading.input(), TimerTickInput::make(items, true, "a.md", *state));
  EXPECT_EQ(reading.entriesMade(), 2);
}

}  // namespace
}  // namespace kestrow::timers
