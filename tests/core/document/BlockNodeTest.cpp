/*
 * Exercises a markup block's source bookkeeping by building nodes with `BlockNode::make`, changing
 * them through their setters and moves, and reading every expectation back through the getters.
 * The cases are table driven: a local `Case` struct lists inputs, a loop builds a fresh block per
 * row, and `SCOPED_TRACE` puts the row's name into a failure. Two threads run through the tests:
 * line positions and the group id must follow a move together, and a deep copy must share no
 * changeable state with its source. Signal handlers count notifications, so the tests pin down
 * when a change is announced as well as its result.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/BlockNode.h"
#include "core/markup/BlockParser.h"

namespace kestrow::document {
namespace {

using markup::BlockParser;
using markup::ItemType;

// A block moved by an edit above it ends with the group id a build of the moved text gives it,
// however its old id was spelled: renumbered in place when it named the old opening line and the
// type as the parser spells them, made anew otherwise.
TEST(BlockNode, movedLinesGiveTheGroupIdOfTheNewOpeningLine) {
  struct Case {
    const char* name;
    int64_t open = 0;
    ItemType type = ItemType::code;
    // Absent: the parser's spelling for `open` and `type`.
    std::optional<kf::Text> groupId;
    int64_t delta = 0;
  };
  const Case cases[] = {
      {.name = "down a line", .open = 4, .delta = 1},
      {.name = "up a line", .open = 4, .delta = -1},
      {.name = "one more digit", .open = 9, .delta = 1},
      {.name = "two more digits", .open = 7, .delta = 993},
      {.name = "one digit fewer", .open = 10, .delta = -1},
      {.name = "to line zero", .open = 120, .delta = -120},
      {.name = "another type", .open = 99, .type = ItemType::quotation, .delta = 3},
      {.name = "an id naming another line", .open = 5, .groupId = u"block-6-code", .delta = 2},
      {.name = "an id naming another type", .open = 5, .groupId = u"block-5-table", .delta = 2},
      {.name = "a leading zero", .open = 5, .groupId = u"block-05-code", .delta = 2},
      {.name = "a text of its own", .open = 5, .groupId = u"mine", .delta = 2},
      {.name = "an id running on", .open = 5, .groupId = u"block-5-code-x", .delta = 2},
      {.name = "an empty id", .open = 5, .groupId = u"", .delta = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The closer sits three lines below the opener and the range ends at column 0 of the line
    // after it. With `open` 9 and `delta` 1, the closer goes from 12 to 13, the range from 9..13
    // to 10..14, and the id gains a digit.
    const int64_t close = c.open + 3;
    // `value_or` falls back to the parser's spelling only when the row has no id. The row with an
    // empty id really builds a block whose id is the empty text.
    const auto block =
        BlockNode::make({.type = c.type,
                         .openDelimiter = {c.open, 0},
                         .closeDelimiter = SourcePosition{close, 0},
                         .range = {{c.open, 0}, {close + 1, 0}},
                         .groupId = c.groupId.value_or(BlockParser::blockGroupId(c.open, c.type))});
    int notified = 0;
    block->groupIdChanged().connect([&] { ++notified; });
    block->moveLines(c.delta);
    const int64_t open = c.open + c.delta;
    EXPECT_EQ(block->groupId(), BlockParser::blockGroupId(open, c.type));
    // One move announces one id change, whether the old id could be renumbered or had to be made
    // anew. A path that cleared the id and then set it would count two.
    EXPECT_EQ(notified, 1);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(block->openDelimiter(), (SourcePosition{open, 0}));
    EXPECT_EQ(block->closeDelimiter(), (SourcePosition{close + c.delta, 0}));
    EXPECT_EQ(block->range(), (SourceRange{{open, 0}, {close + c.delta + 1, 0}}));
  }
}

// The blank lines above a block's two delimiters are set apart and kept through a deep copy; a
// write to either block leaves the other's as they were.
TEST(BlockNode, blankLinesAboveEachDelimiterStayApartAndOutliveCopies) {
  using Lines = std::vector<kf::Text>;
  struct Case {
    const char* name;
    Lines beforeOpen;
    Lines beforeClose;
  };
  // The lines differ in their whitespace, such as a lone `\r` or a space and a tab, so a node that
  // trimmed them or kept only their count would fail.
  const Case cases[] = {
      {.name = "none", .beforeOpen = {}, .beforeClose = {}},
      {.name = "above the opening only", .beforeOpen = {u"", u" \t"}, .beforeClose = {}},
      {.name = "above the closing only", .beforeOpen = {}, .beforeClose = {u"\r"}},
      {.name = "above both", .beforeOpen = {u" "}, .beforeClose = {u"", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = BlockNode::make({.openDelimiter = {2, 0},
                                        .closeDelimiter = SourcePosition{5, 0},
                                        .range = {{2, 0}, {6, 0}},
                                        .groupId = BlockParser::blockGroupId(2, ItemType::code)});
    block->setSourceBlankLinesBefore(c.beforeOpen);
    block->setSourceBlankLinesBeforeClose(c.beforeClose);
    EXPECT_EQ(block->sourceBlankLinesBefore(), c.beforeOpen);
    EXPECT_EQ(block->sourceBlankLinesBeforeClose(), c.beforeClose);

    const auto copy = block->deepCopy();
    EXPECT_EQ(copy->sourceBlankLinesBefore(), c.beforeOpen);
    EXPECT_EQ(copy->sourceBlankLinesBeforeClose(), c.beforeClose);

    // The writes are crossed: the copy changes its opening list and the block its closing list.
    // Each unwritten list is then checked against the row, which would show storage shared in
    // either direction.
    copy->setSourceBlankLinesBefore({u"copy"});
    block->setSourceBlankLinesBeforeClose({});
    EXPECT_EQ(block->sourceBlankLinesBefore(), c.beforeOpen);
    EXPECT_EQ(copy->sourceBlankLinesBeforeClose(), c.beforeClose);
    EXPECT_EQ(copy->sourceBlankLinesBefore(), Lines{u"copy"});
    EXPECT_TRUE(block->sourceBlankLinesBeforeClose().empty());
  }
}

// The delimiter lines as read read back as written, the normalized text apart from the text
// (also where one of them is empty), through a deep copy and after either block is written.
TEST(BlockNode, delimiterLinesAsReadOutliveCopiesAndWritesToEither) {
  using Line = std::optional<SourceDelimiter>;
  // An absent line and a line of empty texts are different values. The closer in the "empty text"
  // row holds two empty strings and must not read back as `std::nullopt`.
  struct Case {
    const char* name;
    Line open;
    Line close;
  };
  const Case cases[] = {
      {.name = "none", .open = std::nullopt, .close = std::nullopt},
      {.name = "short, as normalized",
       .open = SourceDelimiter{u"```", u"```"},
       .close = std::nullopt},
      {.name = "long, typed apart",
       .open = SourceDelimiter{u"```  python  ", u"``` python"},
       .close = SourceDelimiter{u"```\r", u"```"}},
      {.name = "empty text",
       .open = SourceDelimiter{u"", u"=="},
       .close = SourceDelimiter{u"", u""}},
      {.name = "empty normalized",
       .open = SourceDelimiter{u"==avg This week", u""},
       .close = SourceDelimiter{u"== ", u"=="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = BlockNode::make({.openDelimiter = {2, 0},
                                        .closeDelimiter = SourcePosition{5, 0},
                                        .range = {{2, 0}, {6, 0}},
                                        .groupId = BlockParser::blockGroupId(2, ItemType::code)});
    block->setSourceOpenLine(c.open);
    block->setSourceCloseLine(c.close);
    EXPECT_EQ(block->sourceOpenLine(), c.open);
    EXPECT_EQ(block->sourceCloseLine(), c.close);

    const auto copy = block->deepCopy();
    // The copy is taken before these writes, so it must still hold the row's values afterwards.
    // The later write to the copy's closer checks the other direction, and that its own opener is
    // left alone.
    block->setSourceOpenLine(SourceDelimiter{u"changed opening", u"```"});
    block->setSourceCloseLine(std::nullopt);
    EXPECT_EQ(copy->sourceOpenLine(), c.open);
    EXPECT_EQ(copy->sourceCloseLine(), c.close);
    copy->setSourceCloseLine(SourceDelimiter{u"x", u"y"});
    EXPECT_EQ(block->sourceOpenLine(), (SourceDelimiter{u"changed opening", u"```"}));
    EXPECT_EQ(block->sourceCloseLine(), std::nullopt);
    EXPECT_EQ(copy->sourceOpenLine(), c.open);
  }
}

// Moving by no lines changes nothing and tells nobody; a block left open moves without a closer.
TEST(BlockNode, movedLinesKeepWhatTheMoveDoesNotReach) {
  const auto block =
      BlockNode::make({.openDelimiter = {3, 0}, .range = {{3, 0}, {9, 0}}, .groupId = u"mine"});
  int notified = 0;
  block->groupIdChanged().connect([&] { ++notified; });
  // This has to run before the real move. The counter is never reset, and the id "mine" survives
  // only a move by zero; the move by 2 then brings the single notification.
  block->moveLines(0);
  EXPECT_EQ(block->groupId(), u"mine");
  EXPECT_EQ(notified, 0);
  block->moveLines(2);
  EXPECT_EQ(block->closeDelimiter(), std::nullopt);
  // Both ends of the range shift even though there is no closer to derive the end from: 3..9
  // becomes 5..11.
  EXPECT_EQ(block->range(), (SourceRange{{5, 0}, {11, 0}}));
  EXPECT_EQ(notified, 1);
}

// A block's positions are held relative to its anchor, its name, hint, callout id and name words
// out of line: each reads back as written through a move of the anchor, a move of the block, a
// change of anchor and a deep copy, and a write to the copy leaves the source as it was.
TEST(BlockNode, positionsAndBoxedFieldsReadBackThroughAnchorsAndCopies) {
  struct Case {
    const char* name;
    SourcePosition open;
    std::optional<SourcePosition> close;
    SourceRange range;
    std::optional<kf::Text> blockName;
    std::optional<kf::Text> hint;
    std::optional<kf::Text> calloutId;
    std::optional<std::vector<kf::Text>> words;
  };
  // The rows separate absent texts from empty ones: "closed" leaves the name, hint and callout id
  // unset, while "empty texts" sets all three to empty strings, which must stay set.
  const Case cases[] = {
      {.name = "closed", .open = {4, 0}, .close = SourcePosition{8, 0}, .range = {{4, 0}, {9, 0}}},
      {.name = "running to the end", .open = {4, 0}, .range = {{4, 0}, {12, 0}}},
      {.name = "columns",
       .open = {4, 3},
       .close = SourcePosition{6, 7},
       .range = {{4, 3}, {6, 9}},
       .blockName = u"Groceries for the week",
       .hint = u"swift",
       .calloutId = u"warning",
       .words = std::vector<kf::Text>{u"notes", u""}},
      {.name = "empty texts",
       .open = {0, 0},
       .range = {{0, 0}, {1, 0}},
       .blockName = u"",
       .hint = u"",
       .calloutId = u""},
  };
  // Only the line shifts; the column is kept, so {4, 3} moved by 20 is {24, 3}.
  const auto moved = [](SourcePosition position, int64_t delta) {
    return SourcePosition{position.line + delta, position.column};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = BlockNode::make({.type = ItemType::callout,
                                        .name = c.blockName,
                                        .languageHint = c.hint,
                                        .calloutId = c.calloutId,
                                        .openDelimiter = c.open,
                                        .closeDelimiter = c.close,
                                        .range = c.range,
                                        .groupId = u"mine"});
    block->setCachedBlockNameWords(c.words);
    // `delta` is the total shift from the row's original positions, not the shift since the
    // previous check. The group id is left out because `moveLines` replaces it. The cached name
    // words are included, so a move or a change of anchor must not drop them.
    const auto expectAt = [&](const BlockNode& node, int64_t delta) {
      EXPECT_EQ(node.openDelimiter(), moved(c.open, delta));
      EXPECT_EQ(node.closeDelimiter(),
                c.close ? std::optional(moved(*c.close, delta)) : std::nullopt);
      EXPECT_EQ(node.range(),
                (SourceRange{moved(c.range.start, delta), moved(c.range.end, delta)}));
      EXPECT_EQ(node.name(), c.blockName);
      EXPECT_EQ(node.languageHint(), c.hint);
      EXPECT_EQ(node.calloutId(), c.calloutId);
      EXPECT_EQ(node.cachedBlockNameWords(), c.words);
    };
    expectAt(*block, 0);
    LineAnchorRef anchor = LineAnchorRef::make(100);
    block->anchorLines(anchor);
    expectAt(*block, 0);
    anchor->move(20);
    expectAt(*block, 20);
    // The block's own move adds to the anchor's: 20 - 3 = 17, and the opener reads 21.
    block->moveLines(-3);
    expectAt(*block, 17);
    // Swapping in a default anchor must fold the old anchor's shift into the block's positions. If
    // it were lost, the opener would jump back from 21.
    block->anchorLines(LineAnchorRef());
    expectAt(*block, 17);

    const auto copy = block->deepCopy();
    expectAt(*copy, 17);
    int notified = 0;
    copy->calloutIdChanged().connect([&] { ++notified; });
    copy->nameChanged().connect([&] { ++notified; });
    copy->languageHintChanged().connect([&] { ++notified; });
    // Writing back an equal value is silent, for absent and empty texts alike. All three signals
    // share one counter, so these writes come before the ones that change something.
    copy->setCalloutId(c.calloutId);
    copy->setName(c.blockName);
    copy->setLanguageHint(c.hint);
    EXPECT_EQ(notified, 0);
    copy->setCalloutId(u"other");
    copy->setName(std::nullopt);
    copy->setLanguageHint(u"other");
    copy->setCachedBlockNameWords(std::nullopt);
    copy->setCloseDelimiter(std::nullopt);
    copy->setRange({{1, 2}, {3, 4}});
    // No row uses "other", so the callout id and the hint each notify. Clearing the name counts
    // only where there was one: 3 for "columns" and for "empty texts", whose name is empty but
    // set, and 2 for the rows without a name.
    EXPECT_EQ(notified, c.blockName ? 3 : 2);
    EXPECT_EQ(copy->calloutId(), kf::Text(u"other"));
    EXPECT_EQ(copy->name(), std::nullopt);
    EXPECT_EQ(copy->languageHint(), kf::Text(u"other"));
    EXPECT_EQ(copy->cachedBlockNameWords(), std::nullopt);
    EXPECT_EQ(copy->closeDelimiter(), std::nullopt);
    // The range is stored as given, independent of the opener, which still reads its moved line.
    EXPECT_EQ(copy->range(), (SourceRange{{1, 2}, {3, 4}}));
    // After every write to the copy, the source block must still match its row at the shift of 17.
    expectAt(*block, 17);
  }
}

}  // namespace
}  // namespace kestrow::document
