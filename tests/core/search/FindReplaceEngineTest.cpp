/*
 * Exercises the find and replace engine from plain matching up to what an item finally displays.
 * Matching and the reach of a directive are tested first, since resolving a display builds on
 * both: directives run in order, and a later one searches the text that earlier ones left. The
 * remaining tests cover find lines whose whole text is read as the term, and the text shown for
 * inline embeds. Most tests are tables of cases; one draws random input with a fixed seed and
 * rebuilds the expected result step by step.
 */
#include <gtest/gtest.h>

#include "core/math/FormulaClock.h"
#include "core/math/FormulaDate.h"
#include "core/search/FindReplaceEngine.h"
#include "tests/core/search/FindReplaceFixtures.h"

namespace kestrow::search {
namespace {

using namespace testing;
using FindReplaceEngine::DisplayOperation;
using FindReplaceEngine::ItemScope;
using markup::FindDirective;
using markup::ItemType;

// A search goes on after the end of the last match, so "aa" is found in "aaaa" at 0 and 2 but not
// at 1. Case is ignored by folding, and a range has the length of the text found, not of the term:
// the 7 units of "strasse" match the 6 of "Straße", and "ß" matches the 2 units "SS". An empty
// term finds nothing.
TEST(FindReplaceEngine, matchesRunLeftToRightWithoutOverlapInTheOriginalText) {
  struct Case {
    kf::Text term;
    kf::Text text;
    Ranges expected;
  };
  const Case cases[] = {
      {u"aa", u"aaaa", {range(0, 2), range(2, 2)}},
      {u"aa", u"aaa", {range(0, 2)}},
      {u"ab", u"AB.ab", {range(0, 2), range(3, 2)}},
      {u"", u"abc", {}},
      {u"x", u"", {}},
      // Case mappings that change length: ranges stay in the searched text.
      {u"strasse", u"Die Straße", {range(4, 6)}},
      {u"ß", u"MASSE", {range(2, 2)}},
      {u"STRASSE", u"straße straße", {range(0, 6), range(7, 6)}},
      // No diacritic folding.
      {u"cafe", u"café", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.term) + " in " + kf::toUtf8(c.text));
    EXPECT_EQ(FindReplaceEngine::matches(c.term, c.text), c.expected);
  }
}

TEST(FindReplaceEngine, directiveReachesOnlyEarlierItemsOfItsTypesAndLocation) {
  const FindDirective plain = findDirective(u"x", 10);
  FindDirective typed = plain;
  typed.targetType = ItemType::task;
  FindDirective underHeading = plain;
  // The heading clause needs to occur somewhere in the section heading, case ignored: "project" is
  // found within "My PROJECTS". An item with no heading fails it.
  underHeading.locationHeading = u"project";
  FindDirective underStreet = plain;
  underStreet.locationHeading = u"STRASSE";
  FindDirective inBlock = plain;
  // The block's name is matched like a heading, by containment, and the location type is compared
  // as well, so a task under "Meeting Notes" is refused although the name fits.
  inBlock.locationBlockName = u"notes";
  inBlock.locationType = ItemType::code;

  struct Case {
    const char* name;
    // A reference, so the directives above must outlive the table. A temporary bound here by brace
    // initialization lives as long as the table does.
    const FindDirective& directive;
    ItemScope scope;
    bool expected;
  };
  const Case cases[] = {
      {"line above", plain, {.itemType = ItemType::bullet, .lineNumber = 9}, true},
      {"same line", plain, {.itemType = ItemType::bullet, .lineNumber = 10}, false},
      {"line below", plain, {.itemType = ItemType::bullet, .lineNumber = 11}, false},
      {"untyped item, untyped directive", plain, {.lineNumber = 3}, true},
      {"typed directive, untyped item", typed, {.lineNumber = 3}, false},
      {"typed directive, other type",
       typed,
       {.itemType = ItemType::bullet, .lineNumber = 3},
       false},
      {"typed directive, its type", typed, {.itemType = ItemType::task, .lineNumber = 3}, true},
      {"heading contains the clause in another case",
       underHeading,
       {.itemType = ItemType::task, .lineNumber = 3, .sectionHeading = u"My PROJECTS"},
       true},
      {"heading without the clause",
       underHeading,
       {.lineNumber = 3, .sectionHeading = u"Errands"},
       false},
      {"outside any section", underHeading, {.lineNumber = 3}, false},
      {"case mapping that changes length",
       underStreet,
       {.lineNumber = 3, .sectionHeading = u"Hauptstra\u00DFe 5"},
       true},
      {"block and type match",
       inBlock,
       {.itemType = ItemType::code, .lineNumber = 3, .blockName = u"Meeting Notes"},
       true},
      {"block matches, type does not",
       inBlock,
       {.itemType = ItemType::task, .lineNumber = 3, .blockName = u"Meeting Notes"},
       false},
      {"outside any block", inBlock, {.itemType = ItemType::code, .lineNumber = 3}, false},
      {"empty term", findDirective(u"", 10), {.lineNumber = 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindReplaceEngine::directiveApplies(c.directive, c.scope), c.expected);
  }
}

// The second directive looks for "dog", which the text holds only once the first has run, so its
// match proves that the changed text is passed on. A directive without a match leaves neither an
// operation nor a matched line.
TEST(FindReplaceEngine, resolveDisplayChainsDirectivesOverTheChangingText) {
  const std::vector<FindDirective> directives = {
      findDirective(u"cat", 5, u"dog"),
      findDirective(u"dog", 6),
      findDirective(u"absent", 7),
  };
  const auto resolved =
      FindReplaceEngine::resolveDisplay(u"a cat and a big cat", scopeOf({}), directives, false);
  EXPECT_EQ(resolved.displayText, u"a dog and a big dog");
  EXPECT_EQ(resolved.matchedDirectiveLines, (std::set<int64_t>{5, 6}));
  // Both operations carry the same ranges because "cat" and "dog" are equally long. The first
  // counts in the text before the replacement.
  const std::vector<DisplayOperation> expected = {
      {DisplayOperation::Replace{.directiveLine = 5,
                                 .ranges = {range(2, 3), range(16, 3)},
                                 .replacement = u"dog",
                                 .displayReplacement = u"dog"}},
      // In the text after the replacement.
      {DisplayOperation::Highlight{.directiveLine = 6, .ranges = {range(2, 3), range(16, 3)}}},
  };
  EXPECT_EQ(resolved.operations, expected);
}

// Markers in a replacement stay visible if the item is an escape or inline formatting is off;
// otherwise "**big**" shows as "big". An empty replacement is still a replacement and deletes the
// match, leaving both surrounding spaces in "a  one".
TEST(FindReplaceEngine, resolveDisplayShowsReplacementMarkersOnlyWhenLiteral) {
  struct Case {
    const char* name;
    std::optional<ItemType> type;
    bool inlineFormattingDisabled;
    kf::Text replacement;
    kf::Text expectedText;
    kf::Text expectedShown;
  };
  const Case cases[] = {
      {"formatted", ItemType::bullet, false, u"**big**", u"a big one", u"big"},
      {"escape item", ItemType::escape, false, u"**big**", u"a **big** one", u"**big**"},
      {"formatting disabled", ItemType::bullet, true, u"**big**", u"a **big** one", u"**big**"},
      {"empty replacement deletes", ItemType::bullet, false, u"", u"a  one", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto resolved = FindReplaceEngine::resolveDisplay(
        u"a small one", scopeOf(c.type), {findDirective(u"small", 4, c.replacement)},
        c.inlineFormattingDisabled);
    EXPECT_EQ(resolved.displayText, c.expectedText);
    // Must stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(resolved.operations.size(), 1u);
    // std::get throws if the operation is a highlight, so this also checks its kind.
    const auto& replace = std::get<DisplayOperation::Replace>(resolved.operations[0].value);
    EXPECT_EQ(replace.ranges, (Ranges{range(2, 5)}));  // as found, even when deleted
    EXPECT_EQ(replace.displayReplacement, c.expectedShown);
  }
}

TEST(FindReplaceEngine, resolveDisplayFindsWhatEachDirectivesOwnSearchFindsInTheTextItMeets) {
  // Each applying directive finds the matches of its term in the text as the directives before
  // it left it, highlights them or replaces them; drawn from fragments where case folding changes
  // lengths or joins characters.
  const std::vector<kf::Text> fragments = {
      u"Straße",        u"STRASSE", u"ss",  u"café", u"cafe\u0301",
      u"\u00C9t\u00E9", u"cat",     u"CAT", u"dog",  u" ",
      u" big ",         u"ǅ",       u"ǆ",   u"x"};
  const std::vector<kf::Text> terms = {u"strasse", u"ß",   u"S",   u"café",   u"cat", u"Cat dog",
                                       u"dog",     u"été", u"big", u"absent", u"ǆ",   u"x"};
  const std::vector<kf::Text> replacements = {u"dog", u"", u"Straße", u"CAT", u"**big**"};
  std::mt19937 random(41);
  // Both ends are included, so draw(0, 5) == 0 holds for one draw in six.
  const auto draw = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    kf::Text text;
    for (int k = draw(0, 8); k > 0; --k) text += pickFrom(random, fragments);
    std::vector<FindDirective> directives;
    for (int k = draw(1, 8); k > 0; --k) {
      FindDirective directive = findDirective(draw(0, 5) == 0 ? u"" : pickFrom(random, terms),
                                              draw(0, 6) == 0 ? 0 : draw(1, 50));
      // About a third of the directives replace; the others have no replacement and so highlight.
      if (draw(0, 2) == 0) directive.replacement = pickFrom(random, replacements);
      directives.push_back(std::move(directive));
    }
    const ItemScope scope = scopeOf(ItemType::bullet);
    const bool literal = draw(0, 1) == 0;

    // Starts as the untouched text and is carried through the loop: its displayText is always what
    // the next directive has to search.
    FindReplaceEngine::DisplayResolution expected{.displayText = text};
    for (const FindDirective& directive : directives) {
      if (!FindReplaceEngine::directiveApplies(directive, scope)) continue;
      Ranges found = FindReplaceEngine::matches(directive.searchTerm, expected.displayText);
      if (found.empty()) continue;
      // The lines form a set, so two matching directives drawn with the same line number are
      // recorded once, though each adds its own operation.
      expected.matchedDirectiveLines.insert(directive.lineNumber);
      if (!directive.replacement) {
        expected.operations.push_back(
            {DisplayOperation::Highlight{.directiveLine = directive.lineNumber, .ranges = found}});
        continue;
      }
      // One directive alone gives the replacement as it displays.
      const auto alone =
          FindReplaceEngine::resolveDisplay(expected.displayText, scope, {directive}, literal);
      // The replacement's shown form is taken from the engine itself, so this test checks the
      // chaining of directives and leaves marker handling to the table test before it. The ranges
      // are still compared with an independent search.
      ASSERT_EQ(alone.operations.size(), 1u);
      EXPECT_EQ(std::get<DisplayOperation::Replace>(alone.operations[0].value).ranges, found);
      expected.operations.push_back(alone.operations[0]);
      // Has to follow the search and the single run, which both need the text before this
      // replacement.
      expected.displayText = alone.displayText;
    }
    EXPECT_EQ(FindReplaceEngine::resolveDisplay(text, scope, directives, literal), expected);
  }
}

// The result must equal one with nothing but its text set, meaning no operations and no matched
// lines, both with an empty directive list and with a directive that does not reach the item.
TEST(FindReplaceEngine, resolveDisplayWithoutApplicableDirectivesKeepsTheText) {
  const auto none = FindReplaceEngine::resolveDisplay(u"text", scopeOf({}), {}, false);
  EXPECT_EQ(none, (FindReplaceEngine::DisplayResolution{.displayText = u"text"}));
  // The item stands on the directive's own line.
  const auto sameLine = FindReplaceEngine::resolveDisplay(u"text", {.lineNumber = 4},
                                                          {findDirective(u"text", 4, u"x")}, false);
  EXPECT_EQ(sameLine, (FindReplaceEngine::DisplayResolution{.displayText = u"text"}));
}

TEST(FindReplaceEngine, payloadReadingWinsWhenTheWholeTextOccursEarlier) {
  using FindReplaceEngine::NoteLineItem;
  const std::vector<NoteLineItem> items = {
      {.lineNumber = 0, .itemType = ItemType::heading, .content = u"Home"},
      {.lineNumber = 1, .itemType = ItemType::plainText, .content = u"meet @ home at six"},
      {.lineNumber = 2, .itemType = ItemType::find, .content = u"meet @ home"},  // payload
      {.lineNumber = 3, .itemType = ItemType::find, .content = u"meet @ Home"},  // payload (ci)
      {.lineNumber = 4, .itemType = ItemType::find, .content = u"meet"},         // no clause
      {.lineNumber = 5, .itemType = ItemType::find, .content = u"walk @ home"},  // not found
      // Its type filter admits no earlier item holding the text.
      {.lineNumber = 6, .itemType = ItemType::find, .content = u"+ meet @ home"},
      // The text stands only on a later line.
      {.lineNumber = 7, .itemType = ItemType::find, .content = u"sleep @ home"},
      {.lineNumber = 8, .itemType = ItemType::task, .content = u"sleep @ home"},
  };
  EXPECT_EQ(FindReplaceEngine::payloadReadingFindLines(
                items, markup::PrefixMapping::defaultMapping(), false),
            (std::set<int64_t>{2, 3}));
}

TEST(FindReplaceEngine, payloadReadingWinsNeedsATermAndAReachableMatch) {
  const auto settings = defaultSettings();
  const std::vector<FindReplaceEngine::ScopedContent> candidates = {
      {.content = u"**bold** words", .scope = {.lineNumber = 1}}};
  // The term is not in the content as written, where asterisks stand between the words; it matches
  // because the display derived from it, "bold words", is searched.
  EXPECT_TRUE(
      FindReplaceEngine::payloadReadingWins(findDirective(u"bold words", 2), candidates, settings));
  // The directive now stands on the candidate's own line, which it does not reach, so the same
  // term fails.
  EXPECT_FALSE(
      FindReplaceEngine::payloadReadingWins(findDirective(u"bold words", 1), candidates, settings));
  EXPECT_FALSE(FindReplaceEngine::payloadReadingWins(findDirective(u"", 2), candidates, settings));
  // The word would be found in the candidate above, so the false here comes from the empty list
  // alone.
  EXPECT_FALSE(FindReplaceEngine::payloadReadingWins(findDirective(u"bold", 2), {}, settings));
}

// Math results show at most six decimals without trailing zeros: 1/3 gives 0.333333 and 1.5 * 2
// gives 3. A formula or timer that yields no value shows its own text, as "1/0" and "soon" do.
// Code and media embeds are never evaluated, even where their content would make a valid formula
// or timer.
TEST(FindReplaceEngine, defaultEmbedDisplayShowsMathResultsTimersAsClocksAndTheRestAsWritten) {
  struct Case {
    formatting::InlineEmbedType type;
    kf::Text content;
    kf::Text shown;
  };
  const Case cases[] = {
      {.type = formatting::InlineEmbedType::math, .content = u"6*7", .shown = u"42"},
      {.type = formatting::InlineEmbedType::math, .content = u" 1/3 ", .shown = u"0.333333"},
      {.type = formatting::InlineEmbedType::math,
       .content = u"1 mi to km",
       .shown = u"1.609344 km"},
      {.type = formatting::InlineEmbedType::math, .content = u"$10 + $2.5", .shown = u"$12.5"},
      {.type = formatting::InlineEmbedType::math, .content = u"2 * pi", .shown = u"6.283185"},
      // Numbers are read in the canonical convention, with "." as the decimal point.
      {.type = formatting::InlineEmbedType::math, .content = u"1.5 * 2", .shown = u"3"},
      {.type = formatting::InlineEmbedType::math, .content = u"x + 1", .shown = u"x + 1"},
      {.type = formatting::InlineEmbedType::math, .content = u"1/0", .shown = u"1/0"},
      {.type = formatting::InlineEmbedType::timer, .content = u"25m", .shown = u"25:00"},
      {.type = formatting::InlineEmbedType::timer, .content = u"1h 30m", .shown = u"1:30:00"},
      {.type = formatting::InlineEmbedType::timer, .content = u"soon", .shown = u"soon"},
      {.type = formatting::InlineEmbedType::code, .content = u"25m", .shown = u"25m"},
      {.type = formatting::InlineEmbedType::code, .content = u"6*7", .shown = u"6*7"},
      {.type = formatting::InlineEmbedType::media, .content = u"6*7", .shown = u"6*7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.content));
    formatting::InlineEmbedSpan embed;
    embed.type = c.type;
    embed.content.rawText = c.content;
    // The second argument is a text that no case expects, so a result taken from it instead of the
    // embed would fail.
    EXPECT_EQ(FindReplaceEngine::defaultInlineEmbedDisplay(embed, u"ignored"), c.shown);
  }
  // "today()" reads the system's clock: the day it shows is one of the days around the call.
  formatting::InlineEmbedSpan today;
  today.type = formatting::InlineEmbedType::math;
  today.content.rawText = u"today()";
  const math::FormulaClock clock;
  // The day is read on both sides of the call because midnight may pass in between; the shown date
  // then equals one of the two.
  const auto before = clock.today();
  const kf::Text shown = FindReplaceEngine::defaultInlineEmbedDisplay(today, u"ignored");
  const auto after = clock.today();
  // Either reading may be empty, so both are checked before they are dereferenced.
  ASSERT_TRUE(before && after);
  EXPECT_TRUE(shown == kf::toUtf16(before->iso8601()) || shown == kf::toUtf16(after->iso8601()))
      << kf::toUtf8(shown);
}

}  // namespace
}  // namespace kestrow::search
