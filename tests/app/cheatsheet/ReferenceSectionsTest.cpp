/*
 * Checks the sections for tables, media, move, write-to, find, footnotes, escapes, comments and
 * rules, and metadata. A test takes a view from the helpers in SectionTesting.h, passes it to a
 * section function, then reads the examples through examplesOf and the captions through textsOf or
 * the block positions. The move and write-to examples are also run through the real parser and
 * resolver, so that what the sheet teaches is compared with what the program does. Both examplesOf
 * and its results depend on the section blocks staying alive.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cheatsheet/EscapeAndMetadataSections.h"
#include "app/cheatsheet/TableAndDirectiveSections.h"
#include "core/document/DocumentBuilder.h"
#include "core/markup/BlockParser.h"
#include "core/resolution/tree/PreviewResolver.h"
#include "platform/base/Lines.h"
#include "tests/app/cheatsheet/SectionTesting.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::cheatsheet::reference_test {
namespace {

using markup::ItemType;
using BlockKind = SheetBlock::Kind;
using RowKind = RenderedRow::Kind;
using Lines = std::vector<std::string>;

using testing::disabledList;
using testing::examplesOf;
using testing::viewWith;
using testing::viewWithoutPrefix;
using testing::viewWithPrefix;

// Leaves the examples out, so an index into the result counts text blocks only: texts[3] is the
// fourth caption, not necessarily blocks[3].
std::vector<kf::Text> textsOf(const SectionBlocks& blocks) {
  std::vector<kf::Text> texts;
  for (const SheetBlock& block : blocks) {
    if (block.kind != BlockKind::example) texts.push_back(joinedText(block.runs));
  }
  return texts;
}

TEST(ReferenceSections, tablesWithoutAPrefixKeepTheirCellsAndHints) {
  // nullopt erases the table entry from the mapping, which differs from disabling the type: the
  // section is still built in full, with 13 blocks and five examples.
  const CheatSheetView view = viewWithPrefix(ItemType::table, std::nullopt);
  const SectionBlocks blocks = tablesSection(view);
  EXPECT_EQ(blocks.size(), 13u);
  const auto examples = examplesOf(blocks);
  ASSERT_EQ(examples.size(), 5u);
  // An opening line with no title is the bare prefix, so without a prefix it is empty. A titled
  // one keeps the space between prefix and title, as in " totals".
  EXPECT_EQ(examples[0]->lines.front(), "");
  EXPECT_EQ(examples[1]->lines.front(), " totals");
  EXPECT_EQ(examples[1]->lines[4], "|  | {=sum(Total)}");
  const RenderedRow& deadlines = examples[2]->rendered[0];
  EXPECT_EQ(deadlines.detail, u"deadlines");
  // The rendered side holds computed values, not formulas. Here the fourth column shows a signed
  // number of days, negative in the first row and positive in the second.
  EXPECT_EQ(deadlines.tableRows[0][3], "-2 days");
  EXPECT_EQ(deadlines.tableRows[1][3], "3 days");
  // The row written as "|  | {=sum(Total)}" keeps its blank cells as empty strings, so the sum 22
  // stays in the third column.
  EXPECT_EQ(examples[1]->rendered[0].tableRows[2], (Lines{"", "", "22"}));
  // A table without a title has no detail at all, as opposed to an empty one.
  EXPECT_EQ(examples[0]->rendered[0].detail, std::nullopt);

  std::vector<kf::Text> codeRuns;
  for (const SheetRun& run : tableFormatHintCaption(view)) {
    if (run.kind == SheetRun::Kind::code) codeRuns.push_back(run.text);
  }
  // With the table entry gone the caption still has its last two code runs, now with empty text;
  // they are not dropped.
  EXPECT_EQ(codeRuns, (std::vector<kf::Text>{u"csv", u"tsv", u"markdown", u"semicolon", u"", u""}));
  const SectionBlocks doubled = tablesSection(viewWithPrefix(ItemType::table, u"&&"));
  // Doubling repeats the whole prefix and not one character, so "&&" becomes "&&&&".
  EXPECT_EQ(examplesOf(doubled)[4]->lines.front(), "&&&& results");
}

// Without a prefix the media lines keep their leading space, while the rendered text has none. The
// move caption doubles the inner task prefix: "++" turns into "++++", both in the instruction and
// in the sentence about the block that is moved.
TEST(ReferenceSections, mediaMoveAndWriteToAreWrittenWithTheirPrefixes) {
  const SectionBlocks media = mediaSection(viewWithPrefix(ItemType::media, std::nullopt));
  EXPECT_EQ(examplesOf(media)[0]->lines,
            (Lines{" path/to/image.png", " https://example.com/photo.jpg", " presentation.mp4"}));
  EXPECT_EQ(examplesOf(media)[0]->rendered[2].text, u"presentation.mp4");

  const SectionBlocks move = moveSection(viewWith());
  EXPECT_EQ(examplesOf(move)[0]->lines.back(), "> + milk @ Today");
  const SectionBlocks doubledMove = moveSection(viewWithPrefix(ItemType::task, u"++"));
  EXPECT_EQ(textsOf(doubledMove).back(),
            u"Double the inner prefix to move a whole named block: > ++++ Groceries @ Today "
            u"relocates the entire ++++ Groceries block.");

  const SectionBlocks writeTo = writeToSection(viewWith());
  EXPECT_EQ(examplesOf(writeTo)[0]->lines.back(), ". + Buy eggs @ Shopping");
  // The rendered sides show no prefixes, whichever are set.
  EXPECT_EQ(examplesOf(writeTo)[0]->rendered,
            examplesOf(writeToSection(viewWithPrefix(ItemType::task, u"?")))[0]->rendered);
}

// What the resolver makes of an example's lines, typed into a note as they are shown.
resolution::PreviewSyncOutput resolved(const Lines& lines) {
  // Ends each line with a newline, the last one included, so that the parser receives one text as
  // it would from a note.
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  const kf::Text text = kf::toUtf16(joined);
  const auto parsed = document::testing::defaultParser()->parse(kf::splitLinesLf(text), {}, false);
  auto items = markup::BlockParser::process(parsed, {}, false);
  // Empty lines are taken out after the block parser has run and before resolving. They have to be
  // present for the block parser, and the resolver then gets only the remaining items.
  std::erase_if(items, document::DocumentBuilder::isEmptyLine);
  // Resolves with the default mapping, so the lines must come from a view that has the default
  // prefixes. Lines written with a changed prefix would not be read as the types they stand for.
  return resolution::PreviewResolver::resolve(items, false, false,
                                              markup::PrefixMapping::defaultMapping());
}

TEST(ReferenceSections, theMoveAndWriteToExamplesDoWhatTheirRenderedSidesShow) {
  const SectionBlocks move = moveSection(viewWith());
  const SectionBlocks writeTo = writeToSection(viewWith());
  // Pointers let the loop go over both sections without copying their blocks.
  for (const SectionBlocks* blocks : {&move, &writeTo}) {
    const auto output = resolved(examplesOf(*blocks)[0]->lines);
    // Without this check the loop below would pass on an example whose directives were not
    // recognised, as it would have no states to look at.
    ASSERT_FALSE(output.actionLineStates.empty());
    for (const auto& [line, state] : output.actionLineStates) {
      EXPECT_EQ(state, resolution::ActionLineState::matched) << "directive on line " << line;
    }
  }
  // The written task stands under the heading it names.
  const auto output = resolved(examplesOf(writeTo)[0]->lines);
  // Looks for a task that the resolver still counts, at line number 4. The type and the ignored
  // flag are part of the search so that another node with the same line number is not taken for
  // it.
  const auto written = std::find_if(output.nodes.begin(), output.nodes.end(), [](const auto& node) {
    return node.type == ItemType::task && !node.isIgnored && node.lineNumber == 4;
  });
  ASSERT_NE(written, output.nodes.end());
  EXPECT_EQ(written->sectionHeading, std::optional<kf::Text>(u"Shopping"));
}

// Each case gives the disabled types, the number of examples, the row kinds of the first one and
// whether the scoped example is there. With task disabled, highlight steps in and its rows are
// callouts. Disabling heading costs the scoped example, so three become two. With task, highlight,
// quotation, bullet, numbered and heading all disabled there are no examples.
TEST(ReferenceSections, findExamplesTakeTheirTypesFromWhatIsEnabled) {
  const struct {
    std::vector<ItemType> disabled;
    size_t examples;
    std::vector<RowKind> firstRendered;
    bool scoped;
  } cases[] = {
      {{}, 3, {RowKind::openTask, RowKind::openTask}, true},
      {{ItemType::task}, 3, {RowKind::callout, RowKind::callout}, true},
      {{ItemType::heading}, 2, {RowKind::openTask, RowKind::openTask}, false},
      // Heading alone: no pair; the scoped example takes headings for its items too.
      {{ItemType::task, ItemType::highlight, ItemType::quotation, ItemType::bullet,
        ItemType::numbered},
       2,
       {RowKind::heading, RowKind::heading},
       true},
      {{ItemType::task, ItemType::highlight, ItemType::quotation, ItemType::bullet,
        ItemType::numbered, ItemType::heading},
       0,
       {},
       false},
  };
  for (const auto& c : cases) {
    const SectionBlocks blocks = findSection(viewWith(c.disabled));
    const auto examples = examplesOf(blocks);
    ASSERT_EQ(examples.size(), c.examples) << disabledList(c.disabled);
    // The case with no usable type has no first example to read, so its row kinds are left
    // unchecked.
    if (!examples.empty()) {
      std::vector<RowKind> kinds;
      for (const RenderedRow& row : examples[0]->rendered) kinds.push_back(row.kind);
      EXPECT_EQ(kinds, c.firstRendered);
    }
    // The scoped example is recognised by the last line of the last example. The emptiness test
    // must come first, because back() on an empty vector is undefined.
    const bool scoped =
        !examples.empty() && examples.back()->lines.back() == ", Call | Email @ Home";
    EXPECT_EQ(scoped, c.scoped) << disabledList(c.disabled);
    if (scoped) {
      // The items under "Work" and "Home" are of the first example type.
      EXPECT_EQ(examples.back()->rendered[1].kind, c.firstRendered[0]);
      EXPECT_EQ(examples.back()->rendered[3].kind, c.firstRendered[0]);
    }
  }
  const std::vector<kf::Text> texts = textsOf(findSection(viewWith()));
  EXPECT_EQ(texts[3],
            u"The + after , limits replacement to Task items only. The Highlight is unchanged.");
  // With task disabled both roles in the sentence move along: highlight becomes the type that is
  // replaced, and quotation, shown as "Quote", the one left unchanged.
  const std::vector<kf::Text> withoutTask = textsOf(findSection(viewWith({ItemType::task})));
  EXPECT_EQ(withoutTask[3],
            u"The ! after , limits replacement to Highlight items only. The "
            u"Quote is unchanged.");
}

TEST(ReferenceSections, footnotesAndEscapesLoseTheirBlockFormsWithoutMultiLineBlocks) {
  // With "~" as the prefix, a footnote definition opens with "~ " and its block form with the
  // doubled "~~".
  CheatSheetView view = viewWithPrefix(ItemType::footnoteDefinition, u"~");
  const SectionBlocks footnotes = footnotesSection(view);
  EXPECT_EQ(examplesOf(footnotes).size(), 2u);
  EXPECT_EQ(examplesOf(footnotes)[0]->lines,
            (Lines{"The cat sat on the mat.^", "", "~ The cat was orange."}));
  EXPECT_EQ(examplesOf(footnotes)[1]->lines[2], "~~");
  EXPECT_EQ(textsOf(footnotes).back(), u"Escape a sentinel with \\^ to render a literal ^.");

  CheatSheetView escaped = viewWith();
  // The escape character is set through its own method, and the lines of both escape examples
  // follow it.
  escaped.prefixMapping.setEscapeCharacter(u"|");
  EXPECT_EQ(examplesOf(escapeSection(escaped))[0]->lines,
            (Lines{"| + Buy milk", "| # Not a heading"}));
  EXPECT_EQ(examplesOf(escapeSection(escaped))[1]->lines.front(), "|");

  // Both views are switched in place and keep their changed prefixes, so the flag is the only
  // difference from the checks above. Each section goes from two examples to one.
  view.multiLineBlocksDisabled = true;
  escaped.multiLineBlocksDisabled = true;
  EXPECT_EQ(examplesOf(footnotesSection(view)).size(), 1u);
  const SectionBlocks escape = escapeSection(escaped);
  EXPECT_EQ(examplesOf(escape).size(), 1u);
  EXPECT_EQ(escape.back().topPadding, 4);
  EXPECT_EQ(joinedText(escape.back().runs),
            u"Directives target escaped lines too. _ | draft removes a matching escaped line. "
            u"Double the escape prefix to target a named block instead.");
}

TEST(ReferenceSections, aDisabledCommentLeavesTheRuleWithoutPaddingAbove) {
  // With comments disabled the rule caption is the first block, so it has nothing to be set apart
  // from and its top padding is 0.
  const SectionBlocks rules = commentsAndBreaksSection(viewWith({ItemType::comment}));
  ASSERT_FALSE(rules.empty());
  EXPECT_EQ(rules.front().topPadding, 0);
  EXPECT_EQ(joinedText(rules.front().runs),
            u"A horizontal rule ~ inserts a visual divider. Items below start fresh with no "
            u"heading.");
  const SectionBlocks both = commentsAndBreaksSection(viewWith());
  // With both types enabled the comment part fills blocks 0 to 2, which is why the rule caption is
  // block 3, with padding 4. Disabling the rule leaves just those three blocks.
  EXPECT_EQ(both[3].topPadding, 4);
  EXPECT_EQ(commentsAndBreaksSection(viewWith({ItemType::horizontalRule})).size(), 3u);
}

TEST(ReferenceSections, metadataLinesKeysAndTheScopedPart) {
  using Semantic = markup::ReservedMetadataKey::Semantic;
  CheatSheetView view = viewWith();
  const SectionBlocks blocks = metadataSection(view);
  const auto examples = examplesOf(blocks);
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[0]->lines, (Lines{"$ tags=writing,research", "$ source=https://example.com",
                                       "$ due=2026-06-15", "$ a quick thought", "+ Real task"}));
  EXPECT_EQ(examples[1]->lines,
            (Lines{"# Work {$ status=active}", "+ Review the PR {$ due=2026-06-20}"}));
  // The link is the last block, so the caption in question is the one before it. The two examples
  // asserted above guarantee that this index exists.
  EXPECT_NE(joinedText(blocks[blocks.size() - 2].runs).find(u"$obsidian publish=true"),
            kf::Text::npos);
  EXPECT_EQ(blocks.back().kind, BlockKind::link);

  // Compares the sequence and not just the members, so reordering the common keys fails here.
  std::vector<Semantic> order;
  for (const MetadataKeyEntry& entry : commonMetadataKeys()) order.push_back(entry.semantic);
  EXPECT_EQ(order, (std::vector<Semantic>{Semantic::tags, Semantic::source, Semantic::due,
                                          Semantic::status, Semantic::priority}));
  // The split matches the example's four metadata lines: tags, source and due have a "=" and make
  // pairs, while "a quick thought" has none and is freeform.
  EXPECT_EQ(sampleNoteMetadata().pairs.size(), 3u);
  EXPECT_EQ(sampleNoteMetadata().freeform, std::vector<kf::Text>{u"a quick thought"});

  view.inlineFormattingDisabled = true;
  // Disabling inline formatting leaves one of the two examples.
  EXPECT_EQ(examplesOf(metadataSection(view)).size(), 1u);

  // An accepted address comes back unchanged. The rejected ones are an empty string, text without
  // a scheme, a scheme with no host and a scheme that is not a web address; each gives nullopt,
  // not an empty string.
  EXPECT_EQ(keyReferenceAddress(metadataGuideAddress), std::string(metadataGuideAddress));
  for (const char* invalid : {"", "not a url", "https://", "javascript:alert(1)"}) {
    EXPECT_EQ(keyReferenceAddress(invalid), std::nullopt) << invalid;
  }
}

}  // namespace
}  // namespace kestrow::cheatsheet::reference_test
