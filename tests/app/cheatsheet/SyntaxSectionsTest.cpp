/*
 * Checks the text, source lines and sample rows that the cheat sheet's section builders produce,
 * without opening a window. A test makes a CheatSheetView with chosen item types disabled or a
 * prefix replaced, passes it to a section function, and compares the returned blocks with literal
 * values. Blocks are either running text or an example that pairs typed lines with rendered rows;
 * textsOf picks out the former and examplesOf the latter. The tests share no state, so they may
 * run in any order.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cheatsheet/CalloutAndListSections.h"
#include "app/cheatsheet/LinksAndBlocksSections.h"
#include "app/cheatsheet/TimerCodeMathSections.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "platform/base/Defaults.h"
#include "tests/app/cheatsheet/SectionTesting.h"

namespace kestrow::cheatsheet::syntax_test {
namespace {

using markup::ItemType;
using BlockKind = SheetBlock::Kind;
using RowKind = RenderedRow::Kind;
using Lines = std::vector<std::string>;

using testing::examplesOf;
using testing::viewWith;
using testing::viewWithoutPrefix;
using testing::viewWithPrefix;

// Skips the example blocks, so an index into the result counts text blocks only and differs from
// the block's place in the section.
std::vector<kf::Text> textsOf(const SectionBlocks& blocks) {
  std::vector<kf::Text> texts;
  for (const SheetBlock& block : blocks) {
    if (block.kind != BlockKind::example) texts.push_back(joinedText(block.runs));
  }
  return texts;
}

// Covers the three ways at least one of the two types stays enabled. The intro, the typed lines
// and the card colours must shrink together when a type is disabled.
TEST(SyntaxSections, theCalloutsIntroAndExampleNameOnlyTheEnabledTypes) {
  const struct {
    std::vector<ItemType> disabled;
    kf::Text intro;
    Lines lines;
    std::vector<kf::Text> cardPalettes;
  } cases[] = {
      {{},
       u"Use ! for important callouts and \" for citations.",
       {"! Don't forget passport", "\" Better late than never"},
       {u"yellow", u"teal"}},
      {{ItemType::highlight}, u"Use \" for citations.", {"\" Better late than never"}, {u"teal"}},
      {{ItemType::quotation},
       u"Use ! for important callouts.",
       {"! Don't forget passport"},
       {u"yellow"}},
  };
  for (const auto& c : cases) {
    const SectionBlocks blocks = calloutsSection(viewWith(c.disabled));
    // An assertion rather than an expectation, because blocks[0] to blocks[2] are indexed below. A
    // failure leaves the whole test, so the later cases do not run.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(joinedText(blocks[0].runs), c.intro);
    EXPECT_EQ(blocks[1].example.lines, c.lines);
    std::vector<kf::Text> palettes;
    for (const RenderedRow& row : blocks[1].example.rendered) {
      EXPECT_EQ(row.kind, RowKind::callout);
      palettes.push_back(row.callout->paletteColorId);
    }
    EXPECT_EQ(palettes, c.cardPalettes);
    // The closing hint is the same in all three cases, whichever types are disabled.
    EXPECT_EQ(joinedText(blocks[2].runs),
              u"Want question-styled lines? Create a custom callout in Settings and assign it ? "
              u"or another free prefix.");
  }
}

// The name is lower-cased inside the sentence, so "Question" gives "Example question item".
TEST(SyntaxSections, aCustomCalloutIsWrittenWithItsStoredPrefixAndLowerCaseName) {
  CheatSheetView view = viewWith();
  markup::CalloutDefinition question = markup::CalloutDefinition::placeholder();
  question.id = u"q";
  question.name = u"Question";
  question.paletteColorId = u"purple";
  markup::CalloutDefinition unnamed = markup::CalloutDefinition::placeholder();
  unnamed.id = u"u";
  unnamed.name = u"";
  view.calloutStore.add(question);
  view.calloutStore.add(unnamed);
  // Only "q" gets a stored prefix. "u" stays without one, and its expected line still begins with
  // "?".
  ASSERT_TRUE(view.storedPrefixMapping.setCalloutPrefix(u"?", u"q"));

  const struct {
    kf::TextView id;
    std::string line;
    kf::Text card;
  } cases[] = {
      {u"q", "? Example question item", u"Example question item"},
      // No name and no stored prefix.
      {u"u", "? Example  item", u"Example  item"},
  };
  for (const auto& c : cases) {
    const SectionBlocks blocks = customCalloutSectionFor(view, c.id);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].example.lines, Lines{c.line});
    ASSERT_EQ(blocks[1].example.rendered.size(), 1u);
    EXPECT_EQ(blocks[1].example.rendered[0].text, c.card);
    EXPECT_EQ(blocks[1].example.rendered[0].callout->id, c.id);
  }
  // An id that is not in the callout store gives no blocks at all, not a section with an empty
  // example.
  EXPECT_TRUE(customCalloutSectionFor(view, u"gone").empty());
}

TEST(SyntaxSections, theListExampleFollowsWhichListTypesAreDisabled) {
  const struct {
    std::vector<ItemType> disabled;
    kf::Text paragraph;
    Lines lines;
    // The meaning of number depends on the row's kind: for a bullet it is the nesting level
    // counted from 0, for a numbered row its place in the list counted from 1. "    * Deep nested"
    // has four spaces at two per level, so its number is 2.
    std::vector<RenderedRow> rendered;
  } cases[] = {
      {{ItemType::numbered},
       u"Bullet lists with *. Indent 2 spaces per level for nesting.",
       {"* First item", "  * Nested item", "    * Deep nested", "* Second item"},
       {{.kind = RowKind::bullet, .text = u"First item", .number = 0},
        {.kind = RowKind::bullet, .text = u"Nested item", .number = 1},
        {.kind = RowKind::bullet, .text = u"Deep nested", .number = 2},
        {.kind = RowKind::bullet, .text = u"Second item", .number = 0}}},
      {{ItemType::bullet},
       u"Numbered lists with %. Indent 2 spaces per level for nesting.",
       {"% Step one", "% Step two", "% Step three"},
       {{.kind = RowKind::numbered, .text = u"Step one", .number = 1},
        {.kind = RowKind::numbered, .text = u"Step two", .number = 2},
        {.kind = RowKind::numbered, .text = u"Step three", .number = 3}}},
      {{},
       u"Bullet lists with *, numbered lists with %. Indent 2 spaces per level for nesting.",
       {"* First item", "  * Nested item", "% Step one", "% Step two"},
       {{.kind = RowKind::bullet, .text = u"First item", .number = 0},
        {.kind = RowKind::bullet, .text = u"Nested item", .number = 1},
        {.kind = RowKind::numbered, .text = u"Step one", .number = 1},
        {.kind = RowKind::numbered, .text = u"Step two", .number = 2}}},
  };
  for (const auto& c : cases) {
    const SectionBlocks blocks = listsSection(viewWith(c.disabled));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(joinedText(blocks[0].runs), c.paragraph);
    EXPECT_EQ(blocks[1].example.lines, c.lines);
    EXPECT_EQ(blocks[1].example.rendered, c.rendered);
    EXPECT_EQ(blocks[1].example.renderedSpacing, 2);
  }
}

// Even with "|" as the escape character, the sample is typed with backslashes, so the expected
// lines hold whatever the user's setting is.
TEST(SyntaxSections, inlineFormattingLinesAreFixedWhateverTheEscapePrefix) {
  CheatSheetView view = viewWith();
  view.prefixMapping.setEscapeCharacter(u"|");
  const SectionBlocks blocks = inlineFormattingSection(view);
  const auto examples = examplesOf(blocks);
  ASSERT_EQ(examples.size(), 1u);
  EXPECT_EQ(examples[0]->lines,
            (Lines{"This has *italic* text", "This has **bold** text", "This has ***both*** styles",
                   "Use `code` inline", "Escape with \\*literal\\*"}));
  const RenderedRow& last = examples[0]->rendered.back();
  ASSERT_EQ(last.lines.size(), 1u);
  // The whole line is one span without styling: the escaped asterisks remain as characters and do
  // not make "literal" italic.
  EXPECT_EQ(last.lines[0], (InlineSpans{{.text = u"Escape with *literal*"}}));
}

// The math embed takes the changed prefix as it is, undoubled: with "==" the line reads "{== 2 +
// 2}". The media and timer embeds keep theirs.
TEST(SyntaxSections, embedsAreWrittenWithTheInnerPrefixes) {
  CheatSheetView view = viewWithPrefix(ItemType::math, u"==");
  const SectionBlocks blocks = linksAndEmbedsSection(view);
  const auto examples = examplesOf(blocks);
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[1]->lines,
            (Lines{"Total is {== 2 + 2}", "Logo: {@ logo.png}", "Break: {: 5m}"}));
  EXPECT_EQ(examples[1]->rendered[1].kind, RowKind::mediaEmbed);
  // The break is typed as the duration 5m but drawn as a clock reading, 5:00.
  EXPECT_EQ(examples[1]->rendered[2].text, u"5:00");
  EXPECT_EQ(textsOf(blocks).back(),
            u"Escape with \\[ or \\{ to render a literal bracket or brace.");
}

TEST(SyntaxSections, theBlockExamplesFollowTheTaskPrefixAndTheEnabledTypes) {
  const SectionBlocks tasks = multiLineBlocksSection(viewWith());
  auto examples = examplesOf(tasks);
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[0]->lines, (Lines{"++", "Buy milk", "Call dentist", "++"}));
  EXPECT_EQ(examples[1]->lines, (Lines{"++ Shopping List", "Milk", "Eggs", "Bread", "++"}));
  EXPECT_EQ(examples[1]->rendered[0].items, (std::vector<kf::Text>{u"Milk", u"Eggs", u"Bread"}));

  const SectionBlocks changed = multiLineBlocksSection(viewWithPrefix(ItemType::task, u"?"));
  EXPECT_EQ(examplesOf(changed)[1]->lines.front(), "?? Shopping List");

  const SectionBlocks highlight = multiLineBlocksSection(viewWith({ItemType::task}));
  examples = examplesOf(highlight);
  ASSERT_EQ(examples.size(), 1u);
  EXPECT_EQ(examples[0]->lines.front(), "!!");
  EXPECT_EQ(examples[0]->rendered[0].callout, markup::CalloutDefinition::highlight());

  const SectionBlocks quotation =
      multiLineBlocksSection(viewWith({ItemType::task, ItemType::highlight}));
  ASSERT_EQ(examplesOf(quotation).size(), 1u);
  // The block's first line is its opening marker, so the content starts at index 1.
  EXPECT_EQ(examplesOf(quotation)[0]->lines[1], "First quotation");

  const SectionBlocks paragraphOnly =
      multiLineBlocksSection(viewWith({ItemType::task, ItemType::highlight, ItemType::quotation}));
  // With all three types disabled there is nothing left to demonstrate, and the section keeps a
  // single block.
  EXPECT_EQ(paragraphOnly.size(), 1u);
}

// Durations are separated from the prefix by a space ("; 5m"), while the keywords repeat, alarm
// and since follow it directly (";alarm"). The prefix is changed to ";" so that a hard-coded one
// would fail here.
TEST(SyntaxSections, timerLinesGlueTheKeywordsToTheTimerPrefix) {
  const SectionBlocks blocks = timersSection(viewWithPrefix(ItemType::timer, u";"));
  std::vector<std::string> lines;
  for (const SheetExample* example : examplesOf(blocks)) {
    // Lines of all examples are joined into one list, so this comparison checks their order but
    // not how they are divided among the examples.
    lines.insert(lines.end(), example->lines.begin(), example->lines.end());
  }
  EXPECT_EQ(lines, (Lines{"; 5m", "; 1hr 30min", "; 90s", "; 5 standup", "; 25m work, 5m break",
                          ";repeat 25m focus, 5m break", ";repeat4 20s work, 10s rest",
                          ";alarm 15:30 standup", ";since 2026-06-01"}));
  const std::vector<kf::Text> texts = textsOf(blocks);
  EXPECT_EQ(texts[3],
            u"Glue a cycle count to repeat to stop after that many cycles, for example "
            u";repeat4:");
  const auto examples = examplesOf(blocks);
  // The detail takes its total from the typed cycle count: ";repeat4" gives "1 of 4".
  EXPECT_EQ(examples[3]->rendered[0].detail, u"1 of 4");
  EXPECT_EQ(examples[5]->rendered[0].text, u"Day 95");
  // Without locale settings the alarm has no time to show.
  EXPECT_EQ(examples[4]->rendered[0].text, u"");
}

// Both cases show the same moment, 15:30, which is 3:30 PM on the twelve-hour clock.
TEST(SyntaxSections, theAlarmTimeFollowsTheUsersTimeStyle) {
  const struct {
    std::string style;
    kf::Text shown;
  } cases[] = {{"24h", u"15:30"}, {"12h", u"3:30 PM"}};
  for (const auto& c : cases) {
    // A new store for each case keeps one time style from reaching the next. The store is declared
    // before the LocaleSettings built on it, and the view receives only a pointer to those
    // settings, so both must live until alarmExampleTime returns.
    kf::Defaults store{"", {}};
    store.set("localeTimeStyle", kf::PlistValue(c.style));
    // The locale comes from this callback, so the expected text does not depend on the machine
    // running the test.
    rendered::LocaleSettings locale(store, [] { return std::string("en_US"); });
    CheatSheetView view = viewWith();
    view.localeSettings = &locale;
    EXPECT_EQ(alarmExampleTime(view), c.shown) << c.style;
  }
}

// With an empty prefix the single line is "" + " " + "let x = 42". The block's markers are an
// empty string doubled, which leaves "swift" alone on the opening line and an empty closing line.
TEST(SyntaxSections, codeLinesWithoutAPrefixBeginWithTheSpaceThatFollowsIt) {
  const SectionBlocks blocks = codeSection(viewWithoutPrefix(ItemType::code));
  const auto examples = examplesOf(blocks);
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[0]->lines, Lines{" let x = 42"});
  EXPECT_EQ(examples[1]->lines, (Lines{"swift", "let x = 42", "print(x)", ""}));
  EXPECT_EQ(textsOf(blocks).back(),
            u"The language (swift, python, etc.) goes right after the doubled prefix with no "
            u"space. Blank lines and indentation are preserved.");
  // A prefix of several characters is doubled in full.
  const SectionBlocks doubledBlocks = codeSection(viewWithPrefix(ItemType::code, u"``"));
  const auto doubled = examplesOf(doubledBlocks);
  EXPECT_EQ(doubled[1]->lines.front(), "````swift");
}

// The flag is true for a dark theme. Channels run from 0 to 1, so a byte is divided by 255: 0xC6
// is 198 / 255, about 0.776.
TEST(SyntaxSections, theSyntaxColoursFollowTheThemesDarkness) {
  EXPECT_EQ(
      keywordColor(true),
      (kf::Rgba{.red = 0xC6 / 255.0, .green = 0x78 / 255.0, .blue = 0xDD / 255.0, .alpha = 1}));
  EXPECT_EQ(
      keywordColor(false),
      (kf::Rgba{.red = 0xA6 / 255.0, .green = 0x26 / 255.0, .blue = 0xA4 / 255.0, .alpha = 1}));
  EXPECT_NE(numberColor(true), numberColor(false));
  EXPECT_NE(functionColor(true), functionColor(false));
  EXPECT_NE(plainCodeColor(true), plainCodeColor(false));
}

// The total row is built directly first, then compared with the last row of the sum block, so both
// must agree on value, sign and annotation.
TEST(SyntaxSections, mathBlocksShowTheirLabelsOperandsAndTotal) {
  const MathPanelRow total = mathTotalRow(u"600", 3, "sum");
  EXPECT_EQ(total.text + u"  " + total.annotation, u"600  sum \u00B7 3 values");
  EXPECT_EQ(total.op, u"=");

  const SectionBlocks blocks = mathSection(viewWith());
  const auto examples = examplesOf(blocks);
  ASSERT_EQ(examples.size(), 5u);
  EXPECT_EQ(examples[0]->lines, (Lines{"= 2 + 2", "= sqrt(144)", "= 1 mi to km"}));
  EXPECT_EQ(examples[2]->lines, (Lines{"== Budget", "5000 - 1500", "5000 - 2000", "=="}));
  EXPECT_EQ(examples[4]->lines.front(), "==sum totals");
  const std::vector<MathPanelRow>& rows = examples[4]->rendered[0].math;
  // Five rows: the label, three operands and the total. The label is shown in capitals though it
  // is typed "totals".
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].text, u"TOTALS");
  // The first operand has no sign before it; from the second on the sum's "+" is shown.
  EXPECT_EQ(rows[1].op, std::nullopt);
  EXPECT_EQ(rows[2].op, u"+");
  EXPECT_EQ(rows[4], total);
  EXPECT_EQ(textsOf(blocks)[2],
            u"Open a math block with == alone, or label it with == name. Variables defined "
            u"inside are scoped to the block.");
}

}  // namespace
}  // namespace kestrow::cheatsheet::syntax_test
