/*
 * Checks the parts around a spell check engine: the filter for flagged ranges, the test for text
 * worth checking, the list of ignored words and the engine that makes its checker late. The fake
 * engine stands behind the last one, and its records show what was passed through.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/spelling/SpellCheckEngine.h"
#include "tests/app/editor/spelling/FakeSpellCheckEngine.h"

namespace kestrow::editor {
namespace {

TEST(SpellCheckEngine, dropsFlagsThatSpanWhiteSpaceOrLeaveTheText) {
  struct Case {
    const char* name;
    kf::Text text;
    std::vector<kf::Range> flagged;
    std::vector<kf::Range> kept;
  };
  // Ranges are a start and a length in UTF-16 units, each judged by itself: {0, 7} covers the
  // space at 3 and goes, {4, 3} is just "cat" and stays. The letter beyond the BMP takes two
  // units, so {0, 4} is that letter and "bc". In "abc", {2, 5} would end at 7 and {-1, 2} starts
  // before the text.
  const Case cases[] = {
      {.name = "one word", .text = u"teh cat", .flagged = {{0, 3}}, .kept = {{0, 3}}},
      {.name = "across a space", .text = u"teh cat", .flagged = {{0, 7}, {4, 3}}, .kept = {{4, 3}}},
      {.name = "across a tab", .text = u"a\tb", .flagged = {{0, 3}}, .kept = {}},
      {.name = "across a line break", .text = u"a\nb", .flagged = {{0, 3}}, .kept = {}},
      {.name = "across a no-break space", .text = u"a\u00a0b", .flagged = {{0, 3}}, .kept = {}},
      {.name = "beyond the BMP", .text = u"𝒜bc d", .flagged = {{0, 4}}, .kept = {{0, 4}}},
      {.name = "past the end", .text = u"abc", .flagged = {{2, 5}, {-1, 2}}, .kept = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dropRangesAcrossWhitespace(c.text, c.flagged), c.kept);
  }
}

TEST(SpellCheckEngine, checksOnlyTextWithMoreThanSpacesAndTabs) {
  EXPECT_FALSE(hasCheckableContent(u""));
  EXPECT_FALSE(hasCheckableContent(u" \t  "));
  // A line break counts as content; spaces and tabs alone don't.
  EXPECT_TRUE(hasCheckableContent(u"\n"));
  EXPECT_TRUE(hasCheckableContent(u"  a"));
}

TEST(SpellDocumentIgnoreList, matchesWordsExactlyAndReplacesTheWholeList) {
  SpellDocumentIgnoreList list;
  list.ignore(u"Kestrow");
  EXPECT_TRUE(list.isIgnored(u"Kestrow"));
  EXPECT_FALSE(list.isIgnored(u"kestrow"));
  // The new list replaces the old one, so the word ignored singly above goes as well.
  list.setIgnoredWords({u"alpha", u"beta"});
  EXPECT_FALSE(list.isIgnored(u"Kestrow"));
  EXPECT_TRUE(list.isIgnored(u"beta"));
  list.setIgnoredWords({});
  EXPECT_FALSE(list.isIgnored(u"alpha"));
}

TEST(DeferredSpellCheckEngine, makesItsCheckerOnceAtTheFirstUse) {
  int made = 0;
  const auto fake = std::make_shared<testing::FakeSpellCheckEngine>();
  fake->misspelled = {u"teh"};
  DeferredSpellCheckEngine engine([&] {
    ++made;
    return fake;
  });
  // Constructing the engine must not run the factory; check, learn and hasLearned then share the
  // one checker it makes.
  EXPECT_EQ(made, 0);
  EXPECT_EQ(engine.check(u"teh cat"), (std::vector<kf::Range>{{0, 3}}));
  engine.learn(u"teh");
  EXPECT_TRUE(engine.hasLearned(u"teh"));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(fake->checkedTexts, std::vector<kf::Text>{u"teh cat"});
}

TEST(DeferredSpellCheckEngine, acceptsEveryWordWhenNoCheckerIsMade) {
  // A factory may return null. Checks then find nothing and a learned word isn't kept.
  DeferredSpellCheckEngine engine([] { return std::shared_ptr<SpellCheckEngine>(); });
  EXPECT_TRUE(engine.check(u"teh cat").empty());
  EXPECT_TRUE(engine.guesses(u"teh").empty());
  engine.learn(u"teh");
  EXPECT_FALSE(engine.hasLearned(u"teh"));
}

}  // namespace
}  // namespace kestrow::editor
