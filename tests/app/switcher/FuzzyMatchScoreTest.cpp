/*
 * Pins the exact scores of the fuzzy matcher over a table of queries and texts, including no score
 * when the query's characters do not all occur in order, and its treatment of combined characters.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/switcher/FuzzyMatchScore.h"

namespace kestrow::switcher {
namespace {

TEST(FuzzyMatchScore, scoresWordStartsRunsAndTheBestAlignment) {
  struct Case {
    std::u16string query;
    std::u16string text;
    std::optional<int64_t> score;
  };
  // The totals fit 1 point per matched character, 8 more at a word start and 5 more right after
  // the previous match. For "note" in "New Note" that is 9 + 6 + 6 + 6 = 27; starting from the N
  // of "New" would give only 22.
  const Case cases[] = {
      {u"", u"", 0},
      {u"", u"New Note", 0},
      {u"n", u"New Note", 9},
      {u"new", u"New Note", 21},
      {u"note", u"New Note", 27},
      {u"nn", u"New Note", 18},
      {u"nw", u"New Note", 10},
      {u"zin", u"Zoom In", 24},
      {u"tt", u"Toggle Task", 18},
      {u"b", u"ab", 1},
      {u"b", u"a b", 9},
      {u"b", u"a-b", 9},
      {u"b", u"2b", 1},
      {u"2", u"a2", 1},
      {u"E", u"cafe", 1},
      {u"\u00E9", u"Cafe", 1},
      {u"e\u0301", u"caf\u00E9", 1},
      {u"on", u"New Note", std::nullopt},
      {u"x", u"New Note", std::nullopt},
      {u"abc", u"ab", std::nullopt},
      {u"a", u"", std::nullopt},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(std::string(entry.query.begin(), entry.query.end()) + " in " +
                 std::string(entry.text.begin(), entry.text.end()));
    EXPECT_EQ(fuzzyMatchScore(entry.query, entry.text), entry.score);
  }
}

TEST(FuzzyMatchScore, comparesUserPerceivedCharacters) {
  // One flag is one character: half of it matches nothing.
  EXPECT_EQ(fuzzyMatchScore(u"\U0001F1E9\U0001F1EA", u"x \U0001F1E9\U0001F1EA"), 9);
  EXPECT_EQ(fuzzyMatchScore(u"\U0001F1E9", u"\U0001F1E9\U0001F1EA"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::switcher
