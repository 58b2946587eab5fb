/*
 * Checks how find and replace directives are written back into an item's markup source, and how
 * the result is displayed. Directives run in order over the displayed text, and each match is
 * mapped back to the source, where the replacement must land outside the formatting it touches.
 * When a match lies in an embed, whose shown text has no place of its own in the source, that
 * directive and those after it change the display only and are listed as unbaked. The last tests
 * exercise the range helpers by themselves.
 */
#include <gtest/gtest.h>

#include "core/search/FindReplaceEngine.h"
#include "core/search/SourceBaking.h"
#include "tests/core/search/FindReplaceFixtures.h"

namespace kestrow::search {
namespace {

using namespace testing;
using FindReplaceEngine::Resolution;
using markup::FindDirective;
using markup::ItemType;

Resolution resolveBullet(kf::TextView source, const std::vector<FindDirective>& directives) {
  return FindReplaceEngine::resolve(source, scopeOf(ItemType::bullet), directives,
                                    defaultSettings());
}

TEST(SourceBaking, replacementsAroundFormattingLandOutsideTheRun) {
  struct Case {
    const char* name;
    kf::Text source;
    kf::Text term;
    kf::Text replacement;
    kf::Text bakedSource;
    kf::Text displayText;
    Ranges sourceRanges;
    Ranges displayRanges;
  };
  // Source and display ranges differ by the markers that stand before the replacement. In the
  // first case the source "**hello** " takes 10 units and the display "hello " takes 6, so the
  // same five letters sit at 10 and at 6. A marker pair left with nothing inside goes away, as in
  // the whole run case. An empty replacement leaves no range at all.
  const Case cases[] = {
      {"word closing a bold run",
       u"**hello world**",
       u"world",
       u"earth",
       u"**hello** earth",
       u"hello earth",
       {range(10, 5)},
       {range(6, 5)}},
      {"word opening a bold run",
       u"**hello world**",
       u"hello",
       u"hi",
       u"hi **world**",
       u"hi world",
       {range(0, 2)},
       {range(0, 2)}},
      {"match across the end of a run",
       u"**ab** cd",
       u"b c",
       u"X",
       u"**a**Xd",
       u"aXd",
       {range(5, 1)},
       {range(1, 1)}},
      {"whole run",
       u"say **it** now",
       u"it",
       u"that",
       u"say that now",
       u"say that now",
       {range(4, 4)},
       {range(4, 4)}},
      {"label of a note link",
       u"see [[Note|the label]]",
       u"label",
       u"X",
       u"see X",
       u"see X",
       {range(4, 1)},
       {range(4, 1)}},
      {"empty replacement deletes", u"a b c", u"b", u"", u"a  c", u"a  c", {}, {}},
      {"length-changing case mapping",
       u"Die Straße",
       u"STRASSE",
       u"Weg",
       u"Die Weg",
       u"Die Weg",
       {range(4, 3)},
       {range(4, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 9 is the directive's line number. It must come back as matched even where the
    // replacement is empty and no range records it.
    const auto resolved = resolveBullet(c.source, {findDirective(c.term, 9, c.replacement)});
    EXPECT_EQ(resolved.bakedSource, c.bakedSource);
    EXPECT_EQ(resolved.displayText, c.displayText);
    EXPECT_EQ(resolved.replacementSourceRanges, c.sourceRanges);
    EXPECT_EQ(resolved.replacementDisplayRanges, c.displayRanges);
    EXPECT_EQ(resolved.matchedDirectiveLines, (std::set<int64_t>{9}));
    EXPECT_TRUE(resolved.unbakedDirectiveLines.empty());
  }
}

TEST(SourceBaking, predictionsHoldUnderSmartTypography) {
  auto settings = defaultSettings();
  settings.smartTypography = true;
  const auto resolved = FindReplaceEngine::resolve(u"it's a \"test\"", scopeOf(ItemType::bullet),
                                                   {findDirective(u"test", 4, u"trial")}, settings);
  // The source keeps its straight quotes while the display shows curly ones. Each quote is one
  // unit in both, so "trial" starts at 8 in either text.
  EXPECT_EQ(resolved.bakedSource, u"it's a \"trial\"");
  EXPECT_EQ(resolved.displayText, u"it\u2019s a \u201Ctrial\u201D");
  EXPECT_EQ(resolved.replacementDisplayRanges, (Ranges{range(8, 5)}));
  EXPECT_TRUE(resolved.unbakedDirectiveLines.empty());
}

TEST(SourceBaking, findOnlyDirectivesChangeNothing) {
  const auto resolved = resolveBullet(u"**hello** world", {findDirective(u"hello", 3)});
  // The line is reported as matched, but both range lists stay empty, since they record
  // replacements and not finds.
  EXPECT_EQ(resolved, (Resolution{.displayText = u"hello world",
                                  .bakedSource = u"**hello** world",
                                  .matchedDirectiveLines = {3}}));
}

TEST(SourceBaking, directivesBakeInSequence) {
  const auto resolved = resolveBullet(
      u"a cat, a *cat*", {findDirective(u"cat", 5, u"dog"), findDirective(u"DOG", 6, u"bird")});
  EXPECT_EQ(resolved.bakedSource, u"a bird, a bird");
  EXPECT_EQ(resolved.displayText, u"a bird, a bird");
  // The second directive finds what the first one wrote, ignoring case: cat becomes dog, then
  // bird. The ranges of dog were replaced whole, so only those of bird remain, at 2 and at 10,
  // after "a bird, a ".
  EXPECT_EQ(resolved.replacementSourceRanges, (Ranges{range(2, 4), range(10, 4)}));
  EXPECT_EQ(resolved.matchedDirectiveLines, (std::set<int64_t>{5, 6}));
}

TEST(SourceBaking, aMatchInsideAMathEmbedLeavesTheItemToTheDisplay) {
  auto settings = defaultSettings();
  settings.inlineEmbedRenderer = [](const formatting::InlineEmbedSpan&, kf::TextView) {
    return kf::Text(u"42 kg");
  };
  const auto resolved = FindReplaceEngine::resolve(
      u"weight {= 40+2 kg} in kg, total", scopeOf(ItemType::task),
      {findDirective(u"kg", 5, u"lb"), findDirective(u"total", 6, u"sum")}, settings);
  EXPECT_EQ(resolved.bakedSource, u"weight {= 40+2 kg} in kg, total");
  EXPECT_EQ(resolved.displayText, u"weight 42 lb in lb, sum");
  EXPECT_EQ(resolved.unbakedDirectiveLines, (std::set<int64_t>{5, 6}));
  EXPECT_EQ(resolved.matchedDirectiveLines, (std::set<int64_t>{5, 6}));
  EXPECT_EQ(resolved.replacementDisplayRanges, (Ranges{range(10, 2), range(16, 2), range(20, 3)}));
  EXPECT_TRUE(resolved.replacementSourceRanges.empty());
}

TEST(SourceBaking, anUnbakeableLeftmostMatchDiscardsTheWholeDirective) {
  // The two matches on the right are rewritten first and must be discarded with the first.
  const auto resolved = resolveBullet(u"{= x} x x", {findDirective(u"x", 2, u"y")});
  EXPECT_EQ(resolved.bakedSource, u"{= x} x x");
  // The embed shows as its bare expression here, so the directive works on the display "x x x" and
  // all three matches are replaced there, while the source keeps even the two plain ones.
  EXPECT_EQ(resolved.displayText, u"y y y");
  EXPECT_EQ(resolved.replacementDisplayRanges, (Ranges{range(0, 1), range(2, 1), range(4, 1)}));
  EXPECT_EQ(resolved.unbakedDirectiveLines, (std::set<int64_t>{2}));
}

TEST(SourceBaking, bakedReplacementsStayInTheDisplayAfterALaterUnbakedOne) {
  const auto resolved = resolveBullet(
      u"{= 1} one two", {findDirective(u"two", 3, u"2"), findDirective(u"1", 4, u"one")});
  EXPECT_EQ(resolved.bakedSource, u"{= 1} one 2");
  EXPECT_EQ(resolved.displayText, u"one one 2");
  // Baking "two" first gives the display "1 one 2" with a range at 6. Replacing "1" by "one" then
  // adds two units before it, so the range moves to 8. Its source range stays at 10, because the
  // source is not touched again.
  EXPECT_EQ(resolved.replacementDisplayRanges, (Ranges{range(0, 3), range(8, 1)}));
  EXPECT_EQ(resolved.replacementSourceRanges, (Ranges{range(10, 1)}));
  EXPECT_EQ(resolved.unbakedDirectiveLines, (std::set<int64_t>{4}));
}

TEST(SourceBaking, makeSourceEditFollowsTheWorkedExample) {
  const auto derived =
      FindReplaceEngine::deriveDisplay(u"**hello world**", ItemType::bullet, defaultSettings());
  // The match is the display's "world", but the edit takes in the space before it and the closing
  // marker after it: source units 7 to 15, " world**", become "** earth". The space thus moves
  // outside the bold run and is kept as the display prefix. The replacement itself starts three
  // units into the insertion, at 10.
  const auto edit = FindReplaceEngine::makeSourceEdit(range(6, 5), u"earth", derived);
  ASSERT_TRUE(edit);
  EXPECT_EQ(*edit, (FindReplaceEngine::SourceEdit{.target = range(7, 8),
                                                  .displayTarget = range(5, 6),
                                                  .insertion = u"** earth",
                                                  .replacementRange = range(10, 5),
                                                  .preservedDisplayPrefix = u" "}));
}

TEST(SourceBaking, adjustRangesKeepsMovesAndCutsRanges) {
  // "0123456789" with (3,4) replaced by two units.
  const auto adjusted = FindReplaceEngine::adjustRanges(
      {range(0, 3), range(7, 2), range(2, 3), range(5, 4), range(3, 4), range(1, 8)}, range(3, 4),
      2);
  // The edit covers 3 to 7 and shortens the text by two. A range before it stays, one after it
  // moves from 7 to 5, and one reaching into it loses the covered part. The range equal to the
  // edit disappears, and the one from 1 to 9 splits into the pieces on either side. Results follow
  // the input order.
  EXPECT_EQ(adjusted,
            (Ranges{range(0, 3), range(5, 2), range(2, 1), range(5, 2), range(1, 2), range(5, 2)}));
}

TEST(SourceBaking, whitespaceRunsStopAtBoundsTextAndSurrogates) {
  const kf::Text text = u"a \n b\U0001F600 c";
  using FindReplaceEngine::whitespaceAfter;
  using FindReplaceEngine::whitespaceBefore;
  // The run ends just before the given position and may not pass the lower bound: units 1 to 3 are
  // space, line feed and space, and a bound of 2 leaves the last two. whitespaceAfter treats its
  // bound as exclusive. An empty run is nullopt, not an empty range.
  EXPECT_EQ(whitespaceBefore(4, 0, text), range(1, 3));
  EXPECT_EQ(whitespaceBefore(4, 2, text), range(2, 2));
  EXPECT_EQ(whitespaceBefore(4, 4, text), std::nullopt);
  EXPECT_EQ(whitespaceBefore(1, 0, text), std::nullopt);
  EXPECT_EQ(whitespaceAfter(1, 9, text), range(1, 3));
  EXPECT_EQ(whitespaceAfter(1, 2, text), range(1, 1));
  EXPECT_EQ(whitespaceAfter(7, 9, text), range(7, 1));
  EXPECT_EQ(whitespaceAfter(5, 9, text), std::nullopt);  // a surrogate
}

TEST(SourceBaking, termMatchesOnlyExactlyAtTheRange) {
  using FindReplaceEngine::termMatchesAt;
  // The range counts units of the text, not of the term: the seven letters of "strasse" match the
  // six units of "Straße". A range that starts early, runs too long or merely contains the term
  // does not match.
  EXPECT_TRUE(termMatchesAt(range(4, 6), u"strasse", u"Die Straße"));
  EXPECT_FALSE(termMatchesAt(range(3, 6), u"strasse", u"Die Straße"));
  EXPECT_FALSE(termMatchesAt(range(4, 7), u"strasse", u"Die Straße"));
  EXPECT_FALSE(termMatchesAt(range(0, 3), u"ab", u"xab"));
}

}  // namespace
}  // namespace kestrow::search
