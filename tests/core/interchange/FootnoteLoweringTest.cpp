/*
 * Checks how footnote markers and their definitions are lowered into ordinary items under the
 * superscript, GFM, strip and passthrough policies. Most inputs start as note text that runs
 * through parser, block grouping and footnote pairing; the resulting items and pairs then go to
 * the lowering together, since pairs refer to items by line number. Tests that need unusual line
 * numbers, offsets or item state build items and pairs by hand. Results are mostly reduced to type
 * and text before comparison, and compared whole where the remaining fields matter.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ItemNode.h"
#include "core/interchange/FootnoteLowering.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::interchange {
namespace {

using markup::ItemType;
using markup::ProcessedItem;
using search::FootnotePair;

// A note as the export sees it: parsed, grouped into blocks, scanned and paired.
struct PairedNote {
  std::vector<ProcessedItem> items;
  std::vector<FootnotePair> pairs;
};

// Runs the stages in the order they depend on each other: lines, then blocks, then pairs. The
// items handed back are those returned by the pairing, not the block parser's, so items and pairs
// come from the same step.
PairedNote pairedNote(kf::TextView text) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const auto lines = parser->parseText(text, {}, false);
  const auto items = markup::BlockParser::process(lines, {}, false);
  // Not const, because the next line moves both members out; from a const object the moves would
  // quietly become copies.
  auto paired = search::FootnotePairing::pair(items, search::footnoteRoleOf);
  return {std::move(paired.items), std::move(paired.pairs)};
}

// The part of an item most expectations look at. Line numbers, sentinels and other fields take no
// part, so a test that cares about them has to check them separately.
struct Line {
  ItemType type;
  kf::Text text;
  bool operator==(const Line&) const = default;
};

// GoogleTest picks this up by argument-dependent lookup, so a failed vector comparison prints
// readable lines instead of raw bytes. It has to stay in the namespace of the type it prints.
std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << markup::rawValueUtf8(line.type) << " «" << kf::toUtf8(line.text) << "»";
}

// Keeps the order and the number of items, so a comparison also catches an item that was moved,
// dropped or added.
std::vector<Line> linesOf(const std::vector<ProcessedItem>& items) {
  std::vector<Line> lines;
  for (const auto& item : items) lines.push_back({item.type, item.content});
  return lines;
}

// The heading text differs from the default one checked at the end, so the expected heading can
// only come from this argument.
const FootnoteLoweringPolicy superscript =
    FootnoteLoweringPolicy::superscriptWithNotesSection(u"Notes");
constexpr ItemType plain = ItemType::plainText;
constexpr ItemType numbered = ItemType::numbered;
constexpr ItemType heading = ItemType::heading;
constexpr ItemType definition = ItemType::footnoteDefinition;

TEST(FootnoteLowering, rewritesSentinelsAndAppendsTheNotesByPolicy) {
  struct Case {
    const char* name;
    kf::Text note;
    FootnoteLoweringPolicy policy;
    std::vector<Line> expected;
  };
  // The definition stands between two plain lines, which shows that it leaves its place: "After"
  // moves up to second position and the note comes last.
  const kf::Text oneNote = u"Fact^ here\n^ The note\nAfter";
  // The second sentinel has no definition; the second definition answers no sentinel.
  const kf::Text orphans = u"a^ b^\n^ first";
  // Only the two inner lines are the note's text. GFM joins them with a line break and four
  // spaces, giving "[^1]: first\n    second", while the superscript list item joins them with one
  // space.
  const kf::Text block = u"Fact^\n^^\nfirst\nsecond\n^^";
  const std::vector<Case> cases{
      {.name = "superscript",
       .note = oneNote,
       .policy = superscript,
       .expected = {{plain, u"Fact\u00B9 here"},
                    {plain, u"After"},
                    {heading, u"Notes"},
                    {numbered, u"The note"}}},
      {.name = "gfm",
       .note = oneNote,
       .policy = FootnoteLoweringPolicy::gfmReference(),
       .expected = {{plain, u"Fact[^1] here"}, {plain, u"After"}, {plain, u"[^1]: The note"}}},
      {.name = "strip",
       .note = oneNote,
       .policy = FootnoteLoweringPolicy::strip(),
       .expected = {{plain, u"Fact here"}, {plain, u"After"}}},
      {.name = "superscript, sentinel without definition",
       .note = orphans,
       .policy = superscript,
       .expected = {{plain, u"a\u00B9 b\u02E3"}, {heading, u"Notes"}, {numbered, u"first"}}},
      {.name = "gfm, sentinel without definition",
       .note = orphans,
       .policy = FootnoteLoweringPolicy::gfmReference(),
       .expected = {{plain, u"a[^1] b[^?]"}, {plain, u"[^1]: first"}}},
      {.name = "strip, sentinel without definition",
       .note = orphans,
       .policy = FootnoteLoweringPolicy::strip(),
       .expected = {{plain, u"a b"}}},
      {.name = "definition without sentinel, gfm",
       .note = u"text\n^ lonely\nmore",
       .policy = FootnoteLoweringPolicy::gfmReference(),
       .expected = {{plain, u"text"}, {plain, u"more"}, {plain, u"\u02E3 lonely"}}},
      {.name = "definition without sentinel, superscript",
       .note = u"text\n^ lonely",
       .policy = superscript,
       .expected = {{plain, u"text"}, {heading, u"Notes"}, {numbered, u"\u02E3 lonely"}}},
      {.name = "definition without sentinel, strip",
       .note = u"text\n^ lonely\nmore",
       .policy = FootnoteLoweringPolicy::strip(),
       .expected = {{plain, u"text"}, {plain, u"more"}}},
      // The block's delimiters take no part in footnotes and stay where they are.
      {.name = "multi-paragraph block, gfm",
       .note = block,
       .policy = FootnoteLoweringPolicy::gfmReference(),
       .expected = {{plain, u"Fact[^1]"},
                    {definition, u""},
                    {definition, u""},
                    {plain, u"[^1]: first\n    second"}}},
      {.name = "multi-paragraph block, superscript",
       .note = block,
       .policy = superscript,
       .expected = {{plain, u"Fact\u00B9"},
                    {definition, u""},
                    {definition, u""},
                    {heading, u"Notes"},
                    {numbered, u"first second"}}},
      {.name = "two definitions in a row stay two notes",
       .note = u"a^ b^\n^ one\n^ two",
       .policy = FootnoteLoweringPolicy::gfmReference(),
       .expected = {{plain, u"a[^1] b[^2]"}, {plain, u"[^1]: one"}, {plain, u"[^2]: two"}}},
  };
  // The trace names the failing row, and a failed EXPECT lets the remaining rows run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PairedNote note = pairedNote(c.note);
    EXPECT_EQ(linesOf(FootnoteLowering::lower(note.items, note.pairs, c.policy)), c.expected);
  }
}

// Compares whole items rather than type and text, so a change to any field that item equality
// covers would show. With an empty pair list even strip leaves both the sentinel and the
// definition in place.
TEST(FootnoteLowering, passthroughOrNoPairsGivesTheInputBack) {
  const PairedNote note = pairedNote(u"Fact^\n^ The note");
  // Without a pair the passthrough check below would succeed merely because there was nothing to
  // lower.
  ASSERT_FALSE(note.pairs.empty());
  EXPECT_EQ(FootnoteLowering::lower(note.items, note.pairs, FootnoteLoweringPolicy::passthrough()),
            note.items);
  for (const auto& policy :
       {superscript, FootnoteLoweringPolicy::gfmReference(), FootnoteLoweringPolicy::strip()}) {
    EXPECT_EQ(FootnoteLowering::lower(note.items, {}, policy), note.items);
  }
}

TEST(FootnoteLowering, superscriptWithoutCollectableNotesAddsNoHeading) {
  // The only sentinel has no definition: nothing to collect.
  const PairedNote note = pairedNote(u"Fact^ here");
  // A sentinel without a definition still yields a pair, so the empty-pairs shortcut is not what
  // keeps the heading away here.
  ASSERT_FALSE(note.pairs.empty());
  EXPECT_EQ(linesOf(FootnoteLowering::lower(note.items, note.pairs, superscript)),
            (std::vector<Line>{{plain, u"Fact\u02E3 here"}}));
}

TEST(FootnoteLowering, notesFollowTheirOrdinalsAndNumberTheirLines) {
  // Definitions in reverse order of their ordinals; the item between them ends the first.
  const std::vector<ProcessedItem> items{
      ProcessedItem{.type = plain, .content = u"a^ b^", .lineNumber = 3}.withInlineSentinels(
          {{1}, {4}}),
      {.type = definition, .content = u"second", .lineNumber = 5},
      {.type = plain, .content = u"between", .lineNumber = 6},
      {.type = definition, .content = u"first", .lineNumber = 7},
      {.type = definition, .content = u"named by no pair", .lineNumber = 8},
  };
  const std::vector<FootnotePair> pairs{
      {.sentinelLineNumber = 3,
       .sentinelCharOffset = 1,
       .sentinelOrdinal = 1,
       .definitionLineNumber = 7},
      {.sentinelLineNumber = 3,
       .sentinelCharOffset = 4,
       .sentinelOrdinal = 2,
       .definitionLineNumber = 5},
  };
  const auto lowered =
      FootnoteLowering::lower(items, pairs, FootnoteLoweringPolicy::gfmReference());
  EXPECT_EQ(linesOf(lowered), (std::vector<Line>{{plain, u"a[^1] b[^2]"},
                                                 {plain, u"between"},
                                                 {plain, u"[^1]: first"},
                                                 {plain, u"[^2]: second"}}));
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(lowered.size(), 4u);
  // Appended items continue from the last source line: the input ends at 8, so the notes get 9 and
  // 10.
  EXPECT_EQ(lowered[2].lineNumber, 9);
  EXPECT_EQ(lowered[3].lineNumber, 10);
}

TEST(FootnoteLowering, loweredAndSyntheticItemsCarryNoFootnoteOrResolutionState) {
  // Fills fields that have to survive as well as ones that must be cleared. The sentinel at offset
  // 40 lies far outside the four-character text and has no pair; it must vanish without affecting
  // the text.
  const ProcessedItem source =
      ProcessedItem{.type = ItemType::task,
                    .isBlock = true,
                    .indentLevel = 2,
                    .content = u"x^ y",
                    .lineNumber = 2,
                    .extras = ProcessedItem::boxedExtras(
                        {.blockGroupId = u"block-1-task", .languageHint = u"hint"}),
                    .foldedWords = std::vector<kf::Text>{u"x"}}
          .withResolution(9, 8)
          .withInlineSentinels({{1}, {40}});
  const std::vector<FootnotePair> pairs{{.sentinelLineNumber = 2,
                                         .sentinelCharOffset = 1,
                                         .sentinelOrdinal = 1,
                                         .definitionLineNumber = 5}};
  const auto lowered =
      FootnoteLowering::lower(std::vector{source}, pairs, FootnoteLoweringPolicy::strip());
  // Starting from a copy of the source means that block flag, indent and extras are expected
  // unchanged; only the fields altered below may differ.
  ProcessedItem expected = source.withInlineSentinels({});
  expected.content = u"x y";
  expected.foldedWords.reset();
  expected.setResolution(std::nullopt, std::nullopt);
  EXPECT_EQ(lowered, std::vector{expected});

  // Whole-item equality requires the fields not given here to hold their defaults.
  EXPECT_EQ(FootnoteLowerable<ProcessedItem>::footnoteSynthetic(numbered, u"n", 4, 0),
            (ProcessedItem{.type = numbered, .content = u"n", .lineNumber = 4}));
}

// A block delimiter stays in place even when a pair names its line. The sentinel still gets its
// number, but no note is collected, so no heading is added.
TEST(FootnoteLowering, inertDefinitionsStayAndCountForNothing) {
  const std::vector<ProcessedItem> items{
      ProcessedItem{.type = plain, .content = u"a^", .lineNumber = 0}.withInlineSentinels({{1}}),
      {.type = definition, .isBlockDelimiter = true, .content = u"^^", .lineNumber = 1},
  };
  const std::vector<FootnotePair> pairs{{.sentinelLineNumber = 0,
                                         .sentinelCharOffset = 1,
                                         .sentinelOrdinal = 1,
                                         .definitionLineNumber = 1}};
  EXPECT_EQ(linesOf(FootnoteLowering::lower(items, pairs, superscript)),
            (std::vector<Line>{{plain, u"a\u00B9"}, {definition, u"^^"}}));
}

TEST(FootnoteLowering, lowersTreeItemsThroughTheSameAdapter) {
  using document::ItemNode;
  using document::ItemPtr;
  // Puts the whole node on one line, because the pairs find tree nodes by line number just as they
  // find flat items.
  const auto node = [](ItemType type, kf::Text text, int64_t line,
                       std::vector<formatting::SentinelToken> sentinels) {
    return ItemNode::make({.type = type,
                           .content = {.rawText = text, .sentinels = std::move(sentinels)},
                           .range = document::SourceRange::onLine(line, 0, 0)});
  };
  std::vector<ItemPtr> items{
      node(plain, u"Fact^ here", 0, {{4}}),
      node(definition, u"The note", 1, {}),
      node(definition, u"removed", 2, {}),
  };
  // Must happen before the lowering, which reads the flag from the node.
  items[2]->setIsRemoved(true);
  const std::vector<FootnotePair> pairs{{.sentinelLineNumber = 0,
                                         .sentinelCharOffset = 4,
                                         .sentinelOrdinal = 1,
                                         .definitionLineNumber = 1}};
  const auto lowered = FootnoteLowering::lower(items, pairs, superscript);
  // The four are the rewritten line, the removed definition, the heading and one note; the paired
  // definition has left its old place.
  ASSERT_EQ(lowered.size(), 4u);
  EXPECT_EQ(lowered[0]->contentRawText(), u"Fact\u00B9 here");
  EXPECT_TRUE(lowered[0]->contentSentinels().empty());
  // The rewritten node keeps the identity of its source, although the source's own text stays as
  // it was.
  EXPECT_EQ(lowered[0]->id(), items[0]->id());
  EXPECT_EQ(lowered[1], items[2]);  // a removed definition stays as it is
  EXPECT_EQ(lowered[2]->type(), heading);
  EXPECT_EQ(lowered[2]->lineNumber(), 3);
  EXPECT_EQ(lowered[3]->type(), numbered);
  EXPECT_EQ(lowered[3]->contentRawText(), u"The note");
  EXPECT_EQ(items[0]->contentRawText(), u"Fact^ here");  // the source is untouched
}

// Holds only while no translation for the key is active in the test process. Policy equality takes
// in the heading text, so a different heading would fail here.
TEST(FootnoteLoweringPolicy, defaultHeadingIsTheUntranslatedKeyWithoutATranslation) {
  EXPECT_EQ(FootnoteLoweringPolicy::superscriptWithNotesSectionDefault(),
            FootnoteLoweringPolicy::superscriptWithNotesSection(u"Footnotes"));
}

}  // namespace
}  // namespace kestrow::interchange
