/*
 * Checks how the hint word of a timer becomes a mode and a repeat count, and how an item combines
 * its own hint with that of its block. The lookups are pure functions of the hint, so the tests
 * are plain tables and direct calls.
 */
#include <gtest/gtest.h>

#include "core/markup/TimerMode.h"

namespace {

namespace markup = kestrow::markup;
using markup::TimerMode;
using Vocabulary = markup::TimerModeVocabulary;

TEST(TimerModeVocabulary, readsModeWordsAndRepeatCounts) {
  struct Case {
    std::optional<kf::TextView> hint;
    TimerMode mode;
    std::optional<TimerMode> known;
    std::optional<int> count;
  };
  // An unknown word still gets a usable mode, once, while knownMode returns nothing, which lets a
  // caller tell the two apart. Words match by exact case. A count runs from 1 to 9999 in ASCII
  // digits without a leading zero; "repeat05" is rejected as a whole, not read as a plain repeat.
  const Case cases[] = {
      {std::nullopt, TimerMode::once, std::nullopt, std::nullopt},
      {u"repeat", TimerMode::repeating, TimerMode::repeating, std::nullopt},
      {u"repeat3", TimerMode::repeating, TimerMode::repeating, 3},
      {u"repeat9999", TimerMode::repeating, TimerMode::repeating, 9999},
      {u"repeat0", TimerMode::once, std::nullopt, std::nullopt},
      {u"repeat05", TimerMode::once, std::nullopt, std::nullopt},
      {u"repeat10000", TimerMode::once, std::nullopt, std::nullopt},
      {u"repeat3x", TimerMode::once, std::nullopt, std::nullopt},
      {u"repeat\u0663", TimerMode::once, std::nullopt, std::nullopt},
      {u"Repeat", TimerMode::once, std::nullopt, std::nullopt},
      {u"alarm", TimerMode::alarm, TimerMode::alarm, std::nullopt},
      {u"since", TimerMode::since, TimerMode::since, std::nullopt},
      {u"ALARM", TimerMode::once, std::nullopt, std::nullopt},
      {u"pomodoro", TimerMode::once, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint ? kf::toUtf8(*c.hint) : "none");
    EXPECT_EQ(Vocabulary::modeForKeyword(c.hint), c.mode);
    EXPECT_EQ(Vocabulary::knownMode(c.hint), c.known);
    EXPECT_EQ(Vocabulary::repeatCount(c.hint), c.count);
  }
  EXPECT_EQ(Vocabulary::implementedKeywords(),
            (std::vector<kf::TextView>{u"repeat", u"alarm", u"since"}));
  EXPECT_TRUE(Vocabulary::reservedKeywords().empty());
  EXPECT_EQ(markup::symbolName(TimerMode::since), "hourglass");
  EXPECT_EQ(markup::keyword(TimerMode::once), std::nullopt);
}

TEST(TimerModeVocabulary, itemsInheritTheirBlocksModeUnlessTheyHaveTheirOwn) {
  using markup::ItemType;
  // The item's own hint replaces the block's entirely: with alarm over repeat2, the mode is alarm
  // and the block's count of 2 is not carried along.
  EXPECT_EQ(Vocabulary::itemTimerMode(ItemType::timer, u"alarm", u"repeat2"), TimerMode::alarm);
  EXPECT_EQ(Vocabulary::itemRepeatCount(ItemType::timer, u"alarm", u"repeat2"), std::nullopt);
  EXPECT_EQ(Vocabulary::itemTimerMode(ItemType::timer, std::nullopt, u"repeat2"),
            TimerMode::repeating);
  EXPECT_EQ(Vocabulary::itemRepeatCount(ItemType::timer, std::nullopt, u"repeat2"), 2);
  // Items that are not timers get once and no count, even with a valid hint of their own.
  EXPECT_EQ(Vocabulary::itemTimerMode(ItemType::task, u"alarm", std::nullopt), TimerMode::once);
  EXPECT_EQ(Vocabulary::itemRepeatCount(ItemType::code, u"repeat2", std::nullopt), std::nullopt);
}

}  // namespace
