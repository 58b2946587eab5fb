/*
 * Checks the pure steps between a note's text and what the capture bar shows. computeWindow parses
 * the text and keeps the chunks that fit the row budget, snippetRows turns those chunks into rows,
 * and shareCaptureBarHeight splits the bar's height among its three parts. The window tests start
 * from markup, while the row tests build chunks by hand to reach combinations directly. No main
 * loop is turned, since the results come back from the calls themselves.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/snippet/CaptureBarBodyHeights.h"
#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "app/capture/snippet/SnippetWindow.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainThread.h"

namespace kestrow::capture {
namespace {

using markup::ItemType;
using rendered::ChunkValue;
using Kind = ChunkValue::Kind;

class SnippetWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { kf::markMainThread(); }

  // Every window here has a budget of five rows. The layout comes before the options in this
  // helper but after them in computeWindow.
  static WindowOutcome windowOf(const kf::Text& note, SnippetLayoutInputs layout = {},
                                CaptureBarSyncOptions options = {}) {
    return SnippetPreviewViewModel::computeWindow(note, markup::PrefixMapping::defaultMapping(), 5,
                                                  options, layout);
  }

  // "kind:line" of every chunk, items by their start line.
  static std::vector<std::string> shape(const WindowOutcome& outcome) {
    std::vector<std::string> out;
    for (const ChunkValue& chunk : outcome.payload.chunkNodes) {
      std::string entry = chunk.kind == Kind::loose ? "loose" : "block";
      for (const auto& item : chunk.items) entry += ":" + std::to_string(item->lineNumber());
      out.push_back(entry);
    }
    return out;
  }
};

TEST_F(SnippetWindowTest, threeLooseTasksAreThreeRows) {
  const WindowOutcome outcome = windowOf(u"+ milk\n+ eggs\n+ bread");
  ASSERT_EQ(outcome.kind, WindowOutcome::Kind::ok);
  EXPECT_EQ(shape(outcome), (std::vector<std::string>{"loose:0", "loose:1", "loose:2"}));
  EXPECT_EQ(snippetRows(outcome.payload.chunkNodes).size(), 3U);
}

TEST_F(SnippetWindowTest, aLongCodeBlockAtTheEndGivesItsLastLinesAsLooseRows) {
  kf::Text note = u"# Code\n``\n";
  for (int line = 0; line < 12; ++line) note += u"line " + kf::toUtf16(std::to_string(line)) + u"\n";
  note += u"``";
  const WindowOutcome outcome = windowOf(note);
  ASSERT_EQ(outcome.kind, WindowOutcome::Kind::ok);
  // Lines 2 to 13 hold the code; no heading and no title row.
  EXPECT_EQ(shape(outcome), (std::vector<std::string>{"loose:9", "loose:10", "loose:11",
                                                      "loose:12", "loose:13"}));
  for (const ChunkValue& chunk : outcome.payload.chunkNodes) {
    EXPECT_EQ(chunk.items.front()->type(), ItemType::code);
  }
}

TEST_F(SnippetWindowTest, aNamedBlockTakesItsTitleAndItemsAndTheTaskBeforeItTheLastRow) {
  const WindowOutcome outcome = windowOf(u"+ first\n+ before\n++ Packing\n+ socks\n+ charger\n+ map\n++");
  ASSERT_EQ(outcome.kind, WindowOutcome::Kind::ok);
  EXPECT_EQ(shape(outcome), (std::vector<std::string>{"loose:1", "block:3:4:5"}));
  const std::vector<SnippetRow> rows = snippetRows(outcome.payload.chunkNodes);
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[1].kind, SnippetRow::Kind::blockTitle);
  EXPECT_EQ(rows[1].name, u"Packing");
  EXPECT_EQ(rows[1].accentType, ItemType::task);
}

// In the first note the bullet at the end is skipped and the window closes on the task. In the
// second, skipping would leave nothing, so both bullets stay.
TEST_F(SnippetWindowTest, trailingDowncastChunksAreLeftOutUnlessEverythingIsDowncast) {
  SnippetLayoutInputs layout;
  layout.categories.downcast = {u"bullet"};
  EXPECT_EQ(shape(windowOf(u"+ task\n* aside", layout)), (std::vector<std::string>{"loose:0"}));
  EXPECT_EQ(shape(windowOf(u"* one\n* two", layout)),
            (std::vector<std::string>{"loose:0", "loose:1"}));
}

// Text that yields no visible item and text that is missing altogether give the same outcome,
// empty, rather than ok with no chunks.
TEST_F(SnippetWindowTest, aNoteWhoseItemsAreAllHiddenIsEmpty) {
  SnippetLayoutInputs layout;
  layout.categories.hidden = {u"task"};
  EXPECT_EQ(windowOf(u"+ milk\n+ eggs", layout).kind, WindowOutcome::Kind::empty);
  EXPECT_EQ(windowOf(u"").kind, WindowOutcome::Kind::empty);
}

TEST_F(SnippetWindowTest, commentLinesAreItemsWithNegativeIds) {
  const WindowOutcome outcome = windowOf(u"+ milk\n/ remember the list");
  ASSERT_EQ(outcome.kind, WindowOutcome::Kind::ok);
  bool found = false;
  for (const ChunkValue& chunk : outcome.payload.chunkNodes) {
    for (const auto& item : chunk.items) {
      if (item->type() != ItemType::comment) continue;
      found = true;
      // The complement of 1 has every bit set but the lowest, which reads as -2 when taken as
      // signed.
      EXPECT_EQ(item->id().raw, ~static_cast<uint64_t>(1));
      EXPECT_EQ(item->contentRawText(), u"remember the list");
    }
  }
  // Without this check the test would also pass if the window held no comment at all.
  EXPECT_TRUE(found);
}

// The directive line is split at the bar, and the blanks around both halves are dropped: "milk" is
// the term, "bread" the replacement.
TEST_F(SnippetWindowTest, theNotesFindDirectivesGoWithTheWindow) {
  const WindowOutcome outcome = windowOf(u"+ buy milk\n, milk | bread");
  ASSERT_EQ(outcome.kind, WindowOutcome::Kind::ok);
  ASSERT_EQ(outcome.payload.findDirectives.size(), 1U);
  EXPECT_EQ(outcome.payload.findDirectives.front().searchTerm, u"milk");
  EXPECT_EQ(outcome.payload.findDirectives.front().replacement, kf::Text(u"bread"));
}

// A locked type does not remove the line: the outcome is still ok and holds an item, just not a
// task.
TEST_F(SnippetWindowTest, lockedTypesAreNotParsed) {
  CaptureBarSyncOptions options;
  options.lockedTypes.insert(ItemType::task);
  const WindowOutcome outcome = windowOf(u"+ milk", {}, options);
  ASSERT_EQ(outcome.kind, WindowOutcome::Kind::ok);
  EXPECT_NE(outcome.payload.chunkNodes.front().items.front()->type(), ItemType::task);
}

// ---- Rows.

rendered::ItemNodePtr item(ItemType type, const kf::Text& text, int64_t line, int64_t indent = 0) {
  // Builds an item without parsing. The line matters most to the tests below, as row ids and the
  // match between a preview and its item rest on it.
  return document::ItemNode::makeLoweredItem(type, text, line, indent);
}

TEST_F(SnippetWindowTest, previewsReplaceTheirItemAndCountNoRowOfTheirOwn) {
  ChunkValue link;
  link.kind = Kind::linkPreview;
  link.setURL(u"https://example.org");
  link.lineNumber = 4;
  ChunkValue note;
  note.kind = Kind::notePreview;
  note.setNoteLink(rendered::SoleNoteLink{.path = u"Elsewhere", .fragment = std::nullopt});
  note.lineNumber = 9;
  const std::vector<ChunkValue> chunks{
      ChunkValue::makeLoose(item(ItemType::plainText, u"https://example.org", 4)), link, note};
  const std::vector<SnippetRow> rows = snippetRows(chunks);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].kind, SnippetRow::Kind::linkCard);
  EXPECT_EQ(rows[0].id(), u"l4");
  EXPECT_EQ(rows[0].url, u"https://example.org");
  EXPECT_EQ(snippetRowCount(link), 0);
}

// The python block gives a title row, t2, numbered after its first item, and then the item i2. The
// callout has a name but gets no title row, so i8 stands alone.
TEST_F(SnippetWindowTest, blockTitlesFollowTheTitleRule) {
  ChunkValue python;
  python.kind = Kind::codeBlock;
  python.setLanguage(u"python");
  python.items = {item(ItemType::code, u"print(1)", 2)};
  ChunkValue untitled;
  untitled.kind = Kind::codeBlock;
  untitled.setLanguage(u"");
  untitled.items = {item(ItemType::code, u"x", 6)};
  ChunkValue emptyNamed;
  emptyNamed.kind = Kind::namedBlock;
  emptyNamed.setName(u"Nothing");
  ChunkValue callout;
  callout.kind = Kind::calloutBlock;
  callout.setName(u"Note");
  callout.items = {item(ItemType::callout, u"c", 8)};

  const std::vector<SnippetRow> rows = snippetRows({python, untitled, emptyNamed, callout});
  std::vector<kf::Text> ids;
  for (const SnippetRow& row : rows) ids.push_back(row.id());
  EXPECT_EQ(ids, (std::vector<kf::Text>{u"t2", u"i2", u"i6", u"i8"}));
  EXPECT_EQ(rows[0].name, u"python");
  EXPECT_EQ(rows[0].accentType, ItemType::code);
  EXPECT_EQ(snippetRowCount(python), 2);
  EXPECT_EQ(snippetRowCount(untitled), 1);
  // A named block without items still counts one row here, although snippetRows above lists none
  // for it.
  EXPECT_EQ(snippetRowCount(emptyNamed), 1);
  EXPECT_EQ(snippetRowCount(callout), 1);
}

// The block has its own counter and does not reset the loose one: a and b are 1 and 2, x and y are
// 1 and 2, and c goes on with 3.
TEST_F(SnippetWindowTest, numberedItemsCountWithinTheLooseListAndWithinEachBlock) {
  ChunkValue block;
  block.kind = Kind::namedBlock;
  block.setName(u"Steps");
  block.items = {item(ItemType::numbered, u"x", 3), item(ItemType::numbered, u"y", 4)};
  const std::vector<ChunkValue> chunks{ChunkValue::makeLoose(item(ItemType::numbered, u"a", 0)),
                                       ChunkValue::makeLoose(item(ItemType::numbered, u"b", 1)),
                                       block,
                                       ChunkValue::makeLoose(item(ItemType::numbered, u"c", 6))};
  std::vector<int64_t> numbers;
  for (const SnippetRow& row : snippetRows(chunks)) {
    // The block's title row is passed over, as it carries no list number.
    if (row.kind == SnippetRow::Kind::item) numbers.push_back(row.displayNumber);
  }
  EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2, 1, 2, 3}));
}

// ---- Height sharing.

TEST(CaptureBarBodyHeightsTest, theInputIsServedFirstThenTheSnippetThenThePreviewRow) {
  struct Case {
    double offered;
    double snippet;
    CaptureBarBodyHeights expected;
  };
  // The input asks for 40 but gets 56 when there is room. Of 60, the snippet receives the 4 that
  // remain and the preview row nothing; of 50, the input takes all. With 120 and no snippet, 56
  // and 24 are handed out and 40 stay unused. A negative offer gives zeros throughout.
  const std::vector<Case> cases{
      {120, 30, {.snippet = 30, .input = 56, .preview = 24}},
      {60, 30, {.snippet = 4, .input = 56, .preview = 0}},
      {50, 30, {.snippet = 0, .input = 50, .preview = 0}},
      {120, 0, {.snippet = 0, .input = 56, .preview = 24}},
      {-5, 30, {.snippet = 0, .input = 0, .preview = 0}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(shareCaptureBarHeight(test.offered, 40, test.snippet, 24), test.expected)
        << test.offered;
  }
  // A wish above 56 is met in full when the offer allows it.
  EXPECT_EQ(shareCaptureBarHeight(200, 80, 30, 24).input, 80);
}

}  // namespace
}  // namespace kestrow::capture
