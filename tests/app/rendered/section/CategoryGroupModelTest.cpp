/*
 * Covers the decisions behind a category group's view, made by functions that need no view to run:
 * which chunks are visible, how each is presented and identified, what a table block shows and
 * copies, and where a click on a row counts. Most tests are tables of cases run through one or two
 * of these functions. Some results feed the next call, as when the preview lines in force decide a
 * chunk's presentation, or a content span becomes part of the row geometry. The last test follows
 * a task toggle through a real notification center and compares the posted dictionaries.
 */
#include <gtest/gtest.h>

#include "app/rendered/section/CategoryGroupModel.h"
#include "core/document/ItemNode.h"
#include "platform/base/NotificationCenter.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using test::makeItem;

// Each chunk's line equals its index, so comparing one entry shows which chunk a range starts
// with. The preview lines stay empty.
GroupNumbering numberingOf(int64_t chunks) {
  GroupNumbering numbering;
  for (int64_t i = 0; i < chunks; ++i) {
    numbering.indexed.push_back({.chunk = ChunkValue::makeLoose(makeItem({.line = i}))});
  }
  return numbering;
}

TEST(CategoryGroupModel, chunkRangesAreClampedToTheGroup) {
  // Ranges include the lower bound and exclude the upper one, so {1, 3} means chunks 1 and 2.
  struct Case {
    const char* title;
    std::optional<ChunkRange> requested;
    ChunkRange expected;
  };
  // A range with nothing in it becomes {0, 0} whatever bounds were asked for: {5, 8} on five
  // chunks does not turn into {5, 5}.
  const Case cases[] = {
      {"whole group", std::nullopt, {0, 5}},
      {"inside", ChunkRange{1, 3}, {1, 3}},
      {"covers all", ChunkRange{0, 5}, {0, 5}},
      {"negative lower bound", ChunkRange{-2, 2}, {0, 2}},
      {"upper bound past the end", ChunkRange{3, 40}, {3, 5}},
      {"lower bound at the end", ChunkRange{5, 8}, {0, 0}},
      {"reversed", ChunkRange{4, 2}, {0, 0}},
  };
  const auto numbering = numberingOf(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(visibleChunkRange(5, c.requested), c.expected);
    const auto chunks = visibleChunks(numbering, c.requested);
    ASSERT_EQ(static_cast<int64_t>(chunks.size()), c.expected.upper - c.expected.lower);
    // For an empty result the expected lower bound is 0 and names no visible chunk, so there is
    // nothing to compare.
    if (!chunks.empty()) {
      EXPECT_EQ(chunks.front(), numbering.indexed[c.expected.lower]);
    }
  }
  EXPECT_TRUE(visibleChunks(numberingOf(0), std::nullopt).empty());
}

TEST(CategoryGroupModel, previewCardsReplaceTheirLooseLineOnlyWhileShown) {
  GroupNumbering numbering;
  numbering.previewLines = {12};
  struct Case {
    bool allow;
    bool compact;
    bool hidden;
  };
  // Previews are in force when they are allowed and the view is not compact; the other two rows
  // each break one of these conditions.
  const Case cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
  const auto item = ChunkValue::makeLoose(makeItem({.line = 12}));
  ChunkValue card{.kind = ChunkValue::Kind::linkPreview, .lineNumber = 12};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allow << c.compact);
    const auto lines = previewLinesInForce(numbering, c.allow, c.compact);
    const bool shown = previewsShown(c.allow, c.compact);
    EXPECT_EQ(chunkPresentation(item, lines, shown).kind,
              c.hidden ? ChunkViewKind::empty : ChunkViewKind::itemRow);
    EXPECT_EQ(chunkPresentation(card, lines, shown).kind,
              c.hidden ? ChunkViewKind::linkPreview : ChunkViewKind::empty);
  }
}

TEST(CategoryGroupModel, chunksAreIdentifiedAndAnchoredByTheirFirstLine) {
  const auto block = [](ChunkValue::Kind kind, std::vector<int64_t> lines) {
    ChunkValue chunk{.kind = kind};
    for (int64_t line : lines) chunk.items.push_back(makeItem({.line = line}));
    return chunk;
  };
  struct Case {
    ChunkValue chunk;
    ChunkPresentation expected;
  };
  const Case cases[] = {
      {ChunkValue::makeLoose(makeItem({.line = 7})), {ChunkViewKind::itemRow, u"7", 7}},
      {block(ChunkValue::Kind::namedBlock, {3, 4}), {ChunkViewKind::namedBlock, u"3", 3}},
      {block(ChunkValue::Kind::tableBlock, {9}), {ChunkViewKind::tableBlock, u"9", 9}},
      {block(ChunkValue::Kind::calloutBlock, {}), {ChunkViewKind::calloutBlock, u"0", 0}},
      {block(ChunkValue::Kind::footnoteBlock, {2}), {ChunkViewKind::footnoteBlock, u"2", 2}},
      {block(ChunkValue::Kind::mediaGallery, {5, 6}), {ChunkViewKind::mediaGallery, u"5", 5}},
      {ChunkValue{.kind = ChunkValue::Kind::linkPreview, .lineNumber = 12},
       {ChunkViewKind::linkPreview, u"linkpreview-12", 12}},
      {ChunkValue{.kind = ChunkValue::Kind::notePreview, .lineNumber = 12},
       {ChunkViewKind::notePreview, u"notepreview-12", 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.expected.identity));
    // No preview lines are in force while cards are shown, so loose rows and cards both keep their
    // own kind here.
    EXPECT_EQ(chunkPresentation(c.chunk, {}, true), c.expected);
  }
}

TEST(CategoryGroupModel, namedBlockLinesTakeTheOrdinalOfTheirItem) {
  const std::vector<ItemNodePtr> items = {
      makeItem({.type = ItemType::numbered, .line = 1, .text = u"first"}),
      makeItem({.type = ItemType::completion, .line = 2, .text = u"first"}),
      makeItem({.type = ItemType::numbered, .line = 3, .text = u"second"}),
      makeItem({.type = ItemType::media, .line = 4, .text = u"media/cat.png"}),
  };
  for (SortTier tier : {SortTier::inline_, SortTier::summary, SortTier::downcast}) {
    EXPECT_EQ(usesDeepHeading(tier), tier != SortTier::inline_);
  }
  const std::vector<int64_t> ordinals = {1, 1, 2, 3};
  EXPECT_EQ(namedBlockDisplayNumber(ordinals, items, items[2]->id()), 2);
  // An id that is not in the block yields the first ordinal, 1, and empty lists yield 0 instead of
  // reading past the end.
  EXPECT_EQ(namedBlockDisplayNumber(ordinals, items, document::NodeID{999}), 1);
  EXPECT_EQ(namedBlockDisplayNumber({}, {}, document::NodeID{1}), 0);
}

TEST(CategoryGroupModel, tablesShowAtMost256ColumnsButCopyThemAll) {
  ChunkValue table{.kind = ChunkValue::Kind::tableBlock};
  std::vector<kf::Text> columns;
  // Names carry their index, so the last shown column tells where the cut falls: c255 is the
  // 256th.
  for (int i = 0; i < 300; ++i) columns.push_back(u"c" + kf::toUtf16(std::to_string(i)));
  table.setColumns(std::move(columns));
  table.items.push_back(makeItem({.type = ItemType::table, .line = 2, .text = u"a | b"}));

  const auto inputs = tableBlockInputs(table, "matchDocument", CopyFormat::html);
  ASSERT_EQ(inputs.shownColumns.size(), 256u);
  EXPECT_EQ(inputs.shownColumns.back(), u"c255");
  // The limit applies to the shown copy alone; the chunk keeps all 300 columns for copying.
  EXPECT_EQ(table.columns().size(), 300u);

  struct Case {
    const char* raw;
    TableCopyFormat table;
    CopyFormat clipboard;
  };
  // An empty or unknown setting behaves like "matchDocument", and then the clipboard follows the
  // document's format, html here. An explicit table format puts the result on the clipboard as
  // plain text, even when that format is html.
  const Case cases[] = {
      {"matchDocument", TableCopyFormat::matchDocument, CopyFormat::html},
      {"", TableCopyFormat::matchDocument, CopyFormat::html},
      {"bogus", TableCopyFormat::matchDocument, CopyFormat::html},
      {"csv", TableCopyFormat::csv, CopyFormat::plainText},
      {"kestrow", TableCopyFormat::kestrow, CopyFormat::plainText},
      {"html", TableCopyFormat::html, CopyFormat::plainText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    const auto got = tableBlockInputs(table, c.raw, CopyFormat::html);
    EXPECT_EQ(got.tableCopyFormat, c.table);
    EXPECT_EQ(got.clipboardFormat, c.clipboard);
  }
  EXPECT_EQ(copyFormatOrFirst("plain"), CopyFormat::plainText);
  // An unknown name falls back to markdown rather than failing.
  EXPECT_EQ(copyFormatOrFirst("rtf"), CopyFormat::markdown);
}

TEST(CategoryGroupModel, aClickLandsOnATaskOnlyOverItsCheckboxAndText) {
  // A checkbox and its gap 20 points wide, then a box of 600 for the text.
  const ItemRowGeometry shortText{.textStart = 20, .textBoxWidth = 600, .lineWidth = 90};
  const ItemRowGeometry wrapped{.textStart = 20, .textBoxWidth = 600, .lineWidth = 1400};
  // Right to left, the text sits at the far end of its box: the box runs from 20 to 620, so a line
  // of 90 covers 530 to 620. That is why 600 hits and 200 does not.
  const ItemRowGeometry rightToLeft{
      .textStart = 20, .textBoxWidth = 600, .lineWidth = 90, .isRightToLeft = true};
  struct Case {
    const char* name;
    ItemRowGeometry row;
    double x;
    bool takes;
  };
  // Everything before the text start counts, gap included. The short text ends at 20 + 90 = 110,
  // between the cases 109.5 and 111. The wrapped line is wider than its box, so its reach is cut
  // to the box and ends at 620.
  const Case cases[] = {
      {"the checkbox", shortText, 5, true},
      {"the gap after it", shortText, 18, true},
      {"the text", shortText, 60, true},
      {"the text's last point", shortText, 109.5, true},
      {"just past the text", shortText, 111, false},
      {"far right of the text", shortText, 560, false},
      {"far right of a wrapped text", wrapped, 610, true},
      {"right-to-left: the text at the right", rightToLeft, 600, true},
      {"right-to-left: the blank left of the text", rightToLeft, 200, false},
      {"right-to-left: the checkbox", rightToLeft, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(itemRowTakesClick(c.row, c.x), c.takes);
  }
}

TEST(CategoryGroupModel, anItemTakesAClickAcrossTheWidthItsContentIsDrawn) {
  struct Case {
    ItemViewKind kind;
    bool compact;
    ContentSpan span;
  };
  // Compact does not always mean bare text: callouts and math narrow to their line, while the
  // compact heading, directive and metadata rows keep the full width.
  const Case cases[] = {
      {ItemViewKind::taskItem, false, ContentSpan::text},
      {ItemViewKind::bulletItem, false, ContentSpan::text},
      {ItemViewKind::numberedItem, false, ContentSpan::text},
      {ItemViewKind::plainTextItem, false, ContentSpan::text},
      {ItemViewKind::footnoteDefinitionItem, false, ContentSpan::text},
      {ItemViewKind::bulletItem, true, ContentSpan::text},
      // Cards span the row; in a compact preview the same items are their bare line.
      {ItemViewKind::calloutItem, false, ContentSpan::fullRow},
      {ItemViewKind::calloutItem, true, ContentSpan::text},
      {ItemViewKind::mathItem, false, ContentSpan::fullRow},
      {ItemViewKind::mathItem, true, ContentSpan::text},
      {ItemViewKind::codeBlock, false, ContentSpan::fullRow},
      {ItemViewKind::horizontalRule, false, ContentSpan::fullRow},
      {ItemViewKind::compactHeadingRow, true, ContentSpan::fullRow},
      {ItemViewKind::compactDirectiveRow, true, ContentSpan::fullRow},
      {ItemViewKind::compactMetadataRow, true, ContentSpan::fullRow},
  };
  // A short text after a marker 28 points wide, in a box of 600: the row is 628 wide.
  const ItemRowGeometry shortText{.textStart = 28, .textBoxWidth = 600, .lineWidth = 90};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << static_cast<int>(c.kind) << (c.compact ? " compact" : ""));
    EXPECT_EQ(contentSpan(c.kind, c.compact), c.span);
    ItemRowGeometry row = shortText;
    // The span found above goes into the geometry, so the click checks test both functions
    // together.
    row.span = contentSpan(c.kind, c.compact);
    EXPECT_TRUE(itemRowTakesClick(row, 10)) << "the marker";
    EXPECT_TRUE(itemRowTakesClick(row, 60)) << "the words";
    // The words end at 28 + 90 = 118, so a click at 600 is blank space for a text span but still
    // inside the 628 wide row for a full one.
    EXPECT_EQ(itemRowTakesClick(row, 600), c.span == ContentSpan::fullRow) << "far right";
  }
}

TEST(CategoryGroupModel, anIndentedRowTakesAClickOverItsIndentAndMarker) {
  // A bullet at indent level 2: 40 points of indent, the glyph's frame and the gap, then text.
  const ItemRowGeometry bullet{.textStart = 61, .textBoxWidth = 560, .lineWidth = 120};
  struct Case {
    const char* name;
    double x;
    bool takes;
  };
  // The text ends at 61 + 120 = 181, which the cases 180.5 and 182 enclose. Indent and glyph both
  // lie before 61 and count as part of the row.
  const Case cases[] = {
      {"the indent", 15, true},      {"the glyph", 45, true},
      {"the text", 100, true},       {"the text's end", 180.5, true},
      {"past the text", 182, false}, {"the row's far end", 610, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(itemRowTakesClick(bullet, c.x), c.takes);
  }
}

TEST(CategoryGroupModel, onlyLooseTasksOfAKnownNoteToggle) {
  const auto task = makeItem({.type = ItemType::task});
  const auto bullet = makeItem({.type = ItemType::bullet});
  // Three conditions must hold together: the item is a task, it stands loose in the group, and the
  // note's path is known. Each of the next three checks breaks one of them.
  EXPECT_TRUE(togglesTask(*task, RowPlace::loose, u"Notes/A.md"));
  EXPECT_FALSE(togglesTask(*task, RowPlace::loose, std::nullopt));
  EXPECT_FALSE(togglesTask(*task, RowPlace::namedBlock, u"Notes/A.md"));
  EXPECT_FALSE(togglesTask(*bullet, RowPlace::loose, u"Notes/A.md"));
  for (auto type : {ItemType::code, ItemType::media, ItemType::timer}) {
    EXPECT_FALSE(wrapsInCopyable(type));
  }
  for (auto type : {ItemType::task, ItemType::bullet, ItemType::numbered, ItemType::plainText}) {
    EXPECT_TRUE(wrapsInCopyable(type));
  }
}

TEST(CategoryGroupModel, theToggleCarriesTheTaskAsItStandsWhenClicked) {
  const auto task = makeItem({.type = ItemType::task, .line = 3, .text = u"call Bo"});
  const auto completion = makeItem({.type = ItemType::completion, .line = 5, .text = u"call Bo"});
  const auto lookup = completionNodeLookup({task, completion});

  kf::NotificationCenter center;
  std::vector<kf::PlistDictionary> posted;
  // The observer writes to the vector by reference; the vector is declared first and so outlives
  // the token. It stores a copy of each dictionary for comparison after the task has changed
  // again.
  auto token = center.addObserver(std::string(taskToggleNotification),
                                  [&](const kf::Notification& n) { posted.push_back(n.userInfo); });

  postTaskToggle(center, *task, u"Notes/A.md", lookup);
  // The task changed after its row was built: the second click reads the new state.
  task->setIsCompleted(true);
  task->setCompletedByLine(5);
  postTaskToggle(center, *task, u"Notes/A.md", lookup);
  // Completed by a line where no completion item stands: no id, the window declines.
  task->setCompletedByLine(9);
  postTaskToggle(center, *task, u"Notes/A.md", lookup);

  // All three posts must have arrived by now, so delivery has to happen within the post call
  // itself.
  ASSERT_EQ(posted.size(), 3u);
  // The whole dictionary is compared, so an open task must leave out the completion keys entirely,
  // not send them empty. The integers are spelled as int64_t to match the type of the posted
  // values.
  const kf::PlistDictionary open{{"vaultPath", "Notes/A.md"},
                                 {"taskLine", int64_t{3}},
                                 {"taskText", "call Bo"},
                                 {"isCompleted", false},
                                 {"taskNodeID", static_cast<int64_t>(task->id().raw)}};
  EXPECT_EQ(posted[0], open);
  kf::PlistDictionary done = open;
  // Replaces the false copied from the open state; the two keys after it are new, and everything
  // else has to stay the same between the clicks.
  done.insert_or_assign("isCompleted", true);
  done.insert_or_assign("completedByLine", int64_t{5});
  done.insert_or_assign("completionNodeID", static_cast<int64_t>(completion->id().raw));
  EXPECT_EQ(posted[1], done);
  EXPECT_EQ(posted[2].count("completionNodeID"), 0u);
  // The line is still sent when no completion item stands there, so a receiver can tell this state
  // from an open task.
  EXPECT_EQ(posted[2].count("completedByLine"), 1u);
}

}  // namespace
}  // namespace kestrow::rendered
