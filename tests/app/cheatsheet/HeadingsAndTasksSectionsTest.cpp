/*
 * Checks the blocks that headingsSection, tasksSection and removalTargetsCaption build from a
 * CheatSheetView. Each test makes a view from the fallback theme and the default prefixes, gives
 * it a JSON list of disabled types or a changed prefix mapping, and compares the source lines,
 * rendered rows and caption runs that come out. The view has to be complete before a section is
 * built from it, because a test reads the returned blocks and not the view's later state. Block
 * and run positions are part of what is checked, so adding or reordering a block affects these
 * tests.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cheatsheet/HeadingsAndTasksSections.h"
#include "app/settings/markup/ItemTypeNames.h"

namespace kestrow::cheatsheet::sections_test {
namespace {

using markup::ItemType;
using BlockKind = SheetBlock::Kind;
using RowKind = RenderedRow::Kind;

// Writes the types as a JSON array of quoted raw values. The opening bracket alone makes the size
// 1, so the comma is skipped before the first entry and written before the later ones; an empty
// list gives "[]". Raw values go in without JSON escaping.
std::string sectionsJsonList(const std::vector<ItemType>& types) {
  std::string json = "[";
  for (ItemType type : types) {
    if (json.size() > 1) json += ",";
    json += "\"" + std::string(markup::rawValueUtf8(type)) + "\"";
  }
  return json + "]";
}

// Builds the complement: whatever allItemTypes lists and `enabled` does not ends up disabled, in
// the order of allItemTypes. Types a test does not name, removal among them, are therefore
// disabled too.
std::string sectionsAllDisabledBut(std::initializer_list<ItemType> enabled) {
  std::vector<ItemType> disabled;
  for (ItemType type : markup::allItemTypes()) {
    if (std::find(enabled.begin(), enabled.end(), type) == enabled.end()) disabled.push_back(type);
  }
  return sectionsJsonList(disabled);
}

CheatSheetView makeView(std::string disabledPrefixes = "[]") {
  return {.theme = themes::Theme::fallback(),
          .prefixMapping = markup::PrefixMapping::defaultMapping(),
          .disabledPrefixesData = std::move(disabledPrefixes)};
}

// The pointers refer into `blocks`, so the result must not outlive it. With a temporary argument
// they may be used only within the same full expression.
std::vector<const SheetBlock*> examplesOf(const SectionBlocks& blocks) {
  std::vector<const SheetBlock*> examples;
  for (const SheetBlock& block : blocks) {
    if (block.kind == BlockKind::example) examples.push_back(&block);
  }
  return examples;
}

std::string prefix(const CheatSheetView& view, ItemType type) {
  return kf::toUtf8(view.prefixMapping.prefixForType(type));
}

TEST(HeadingsAndTasksSectionsTest, theHeadingsExampleIsWrittenWithTheDefaultPrefixes) {
  const CheatSheetView view = makeView();
  const SectionBlocks blocks = headingsSection(view);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(joinedText(blocks[0].runs),
            u"Headings # group everything below them into a section, until the next heading.");
  // Run 0 is the text before the prefix, so the prefix itself is run 1.
  EXPECT_EQ(blocks[0].runs[1].kind, SheetRun::Kind::prefix);
  EXPECT_EQ(blocks[1].example.lines,
            (std::vector<std::string>{"# Shopping", "+ Buy milk", "+ Buy eggs", "", "# Work",
                                      "+ Send report"}));
  // Six source lines give five rows: the blank line before "# Work" only separates the sections
  // and has no row of its own.
  EXPECT_EQ(blocks[1].example.rendered,
            (std::vector<RenderedRow>{{RowKind::heading, u"Shopping"},
                                      {RowKind::openTask, u"Buy milk"},
                                      {RowKind::openTask, u"Buy eggs"},
                                      {RowKind::heading, u"Work"},
                                      {RowKind::openTask, u"Send report"}}));
  EXPECT_EQ(blocks[1].example.renderedSpacing, 8);
}

// An unset exampleType means that the section is expected to have no removal example. Highlight
// comes first, then quotation once highlight is disabled. Heading is taken when only task and
// heading are enabled, but heading alone gives no example, and neither does task alone.
TEST(HeadingsAndTasksSectionsTest, theRemovalExampleTakesTheFirstEnabledTargetThatIsNotTask) {
  struct Case {
    std::string disabled;
    std::optional<ItemType> exampleType;
  };
  const std::vector<Case> cases{
      {"[]", ItemType::highlight},
      {sectionsJsonList({ItemType::task}), ItemType::highlight},
      {sectionsJsonList({ItemType::task, ItemType::highlight}), ItemType::quotation},
      {sectionsAllDisabledBut({ItemType::task, ItemType::heading}), ItemType::heading},
      {sectionsAllDisabledBut({ItemType::heading}), std::nullopt},
      {sectionsAllDisabledBut({ItemType::task}), std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the disabled list in a failure message, since the cases share the same assertions.
    SCOPED_TRACE(c.disabled);
    const CheatSheetView view = makeView(c.disabled);
    const SectionBlocks blocks = tasksSection(view);
    const auto examples = examplesOf(blocks);
    if (!c.exampleType) {
      // The section ends with the fuzzy-match caption.
      ASSERT_EQ(blocks.size(), 3u);
      EXPECT_EQ(blocks.back().kind, BlockKind::caption);
      continue;
    }
    ASSERT_EQ(examples.size(), 2u);
    // The expected lines are put together from the view's own prefixes, so one check serves
    // whichever target the case selects. For highlight they come to "! Server is down" and "_ !
    // server".
    const std::string t = prefix(view, *c.exampleType);
    EXPECT_EQ(examples[1]->example.lines,
              (std::vector<std::string>{t + " Server is down",
                                        prefix(view, ItemType::removal) + " " + t + " server"}));
    // The size is asserted first because the next lines index row 0. The two source lines leave a
    // single note row: the removed line itself is not shown.
    ASSERT_EQ(examples[1]->example.rendered.size(), 1u);
    EXPECT_EQ(examples[1]->example.rendered[0].kind, RowKind::note);
    EXPECT_EQ(examples[1]->example.rendered[0].text,
              u"(" + settings::displayName(*c.exampleType) + u" removed)");
  }
}

// Spells out the default lines literally. The table of cases derives its expected lines from the
// mapping, so it would still pass if a default prefix changed.
TEST(HeadingsAndTasksSectionsTest, theDefaultRemovalLinesReadAsTyped) {
  const SectionBlocks blocks = tasksSection(makeView());
  const auto examples = examplesOf(blocks);
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[1]->example.lines,
            (std::vector<std::string>{"! Server is down", "_ ! server"}));
  EXPECT_EQ(examples[1]->example.rendered[0].text, u"(Highlight removed)");
}

TEST(HeadingsAndTasksSectionsTest, theTargetsCaptionListsTheEnabledTargetsInOrder) {
  const CheatSheetView view =
      makeView(sectionsJsonList({ItemType::highlight, ItemType::media, ItemType::horizontalRule}));
  const SheetRuns runs = removalTargetsCaption(view);
  std::vector<kf::Text> labels;
  for (const SheetRun& run : runs) {
    if (run.kind == SheetRun::Kind::prefix) labels.push_back(run.text);
  }
  // The removal prefix leads the expected list because the caption opens with it, in "The prefix
  // after _", before it names the targets.
  std::vector<kf::Text> expected{view.prefixMapping.prefixForType(ItemType::removal)};
  for (ItemType type : view.removalTargetTypes()) {
    expected.push_back(view.prefixMapping.prefixForType(type));
  }
  EXPECT_EQ(labels, expected);
  // Both lists depend on the same view, so they could agree while being too short; the fixed count
  // rules that out. Thirteen targets less the three disabled here, plus removal itself, make 11.
  EXPECT_EQ(expected.size(), 11u);  // removal and ten of the thirteen targets
  const kf::Text text = joinedText(runs);
  EXPECT_TRUE(text.starts_with(u"The prefix after _ picks the target type. Works with + \" * "));
  EXPECT_TRUE(text.ends_with(u"."));
}

TEST(HeadingsAndTasksSectionsTest, aChangedTaskPrefixWritesEveryTaskLineAndTheDoubledBlock) {
  CheatSheetView view = makeView();
  // The setter reports whether it took the prefix. Stopping here keeps a refused change from
  // showing up as a series of wrong lines below.
  ASSERT_TRUE(view.prefixMapping.setPrefixForType(u"?", ItemType::task));
  // `auto` copies the lines out of the temporary blocks, which are gone after this statement.
  const auto headingLines = examplesOf(headingsSection(view))[0]->example.lines;
  EXPECT_EQ(headingLines[1], "? Buy milk");
  EXPECT_EQ(headingLines[5], "? Send report");
  const SectionBlocks tasks = tasksSection(view);
  EXPECT_EQ(examplesOf(tasks)[0]->example.lines[0], "? Buy groceries");
  const SheetBlock& doubled = tasks.back();
  EXPECT_EQ(doubled.topPadding, 4);
  // Finds the first code run by its kind, so the wording around it can gain or lose runs without
  // affecting this check.
  const auto block = std::find_if(doubled.runs.begin(), doubled.runs.end(),
                                  [](const SheetRun& r) { return r.kind == SheetRun::Kind::code; });
  ASSERT_NE(block, doubled.runs.end());
  EXPECT_EQ(block->text, u"?? Groceries");
  const kf::Text completion = view.prefixMapping.prefixForType(ItemType::completion);
  // The completion prefix is doubled as well. It is read from the mapping, since only the task
  // prefix was changed.
  EXPECT_NE(joinedText(doubled.runs).find(completion + completion + u" Groceries"), kf::Text::npos);
}

// A line is the prefix, a space and the text. Once the heading entry is erased the prefix is empty
// but the space stays, which gives " Shopping". The caption likewise keeps its prefix run at index
// 1, with empty text, so the positions of the other runs do not shift.
TEST(HeadingsAndTasksSectionsTest, aTypeWithoutAPrefixLeavesTheLeadingSpace) {
  CheatSheetView view = makeView();
  markup::PrefixMapping::Entries entries = view.prefixMapping.mapping();
  entries.erase(u"heading");
  view.prefixMapping = markup::PrefixMapping(entries);
  const SectionBlocks blocks = headingsSection(view);
  EXPECT_EQ(blocks[1].example.lines[0], " Shopping");
  EXPECT_EQ(blocks[0].runs[1].text, u"");
}

}  // namespace
}  // namespace kestrow::cheatsheet::sections_test
