/*
 * Checks how an edit of some lines is sorted by the least work it needs: new content for one item,
 * a reparse inside one block, a reparse of a window of top-level lines, or a fallback with its
 * reason. The tree is built from the text before the edit, and the event names the old lines, both
 * ends included, and the lines that replace them. Expected results carry ids taken from a built
 * tree, so they depend on the order of its children. Line lookup and the union of touched
 * categories are tested on their own.
 */
#include <gtest/gtest.h>

#include "core/document/DocumentBuilder.h"
#include "core/document/EditClassifier.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
namespace {

using markup::ItemType;
using testing::build;
using testing::defaultParser;

// Lines: 0 task, 1 blank, 2 code opener, 3 code line, 4 blank code line, 5 closer,
// 6 bullet block opener, 7 bullet, 8 blank (no item), 9 closer, 10 heading.
const kf::Text note = u"+ buy milk\n\n``\n  let x\n\n``\n**\n* one\n\n**\n# Title";

EditEvent edit(int64_t from, int64_t to, std::vector<kf::Text> lines) {
  return {.fromLine = from, .toLine = to, .newLines = std::move(lines)};
}

// The change in line count is passed by hand here, while inBlock works it out from the range.
EditClass windowed(int64_t first, int64_t last, int64_t delta, std::vector<kf::Text> lines) {
  return {WindowedEdit{.firstLineBefore = first,
                       .lastLineBefore = last,
                       .lineCountDelta = delta,
                       .newLines = std::move(lines)}};
}

EditClass inBlock(NodeID block, int64_t first, int64_t last, std::vector<kf::Text> lines) {
  const int64_t delta = std::ssize(lines) - (last - first + 1);
  return {BlockInnerEdit{.blockID = block,
                         .firstLineBefore = first,
                         .lastLineBefore = last,
                         .lineCountDelta = delta,
                         .newLines = std::move(lines)}};
}

TEST(EditClassifier, classifiesEdits) {
  const auto document = build(note);
  const NodeID code = document->children()[1].id();
  const NodeID bullets = document->children()[2].id();
  const NodeID task = document->children()[0].id();
  const NodeID codeLine = document->children()[1].block()->innerItems()[0]->id();
  // With both flags set, the external replacement is the reason reported. Without flags, a
  // one-line edit like this would not need a fallback, so the flags outweigh the range and the
  // text.
  EditEvent both = edit(0, 0, {u"x"});
  both.isMarkedTextUpdate = true;
  both.isExternalReplacement = true;
  EditEvent marked = edit(0, 0, {u"x"});
  marked.isMarkedTextUpdate = true;
  struct Case {
    const char* name;
    EditEvent event;
    EditClass expected;
  };
  const std::vector<Case> cases{
      {"both flags", both, {FallbackReason::externalReplacement}},
      {"marked text", marked, {FallbackReason::markedTextUpdate}},
      {"no new lines", edit(0, 0, {}), {FallbackReason::unmappableRange}},
      {"negative line", edit(-1, 0, {u"x"}), {FallbackReason::unmappableRange}},
      {"reversed range", edit(3, 2, {u"x"}), {FallbackReason::unmappableRange}},
      {"typing in a task",
       edit(0, 0, {u"+ buy oat milk"}),
       {ContentOnlyEdit{task, u"+ buy oat milk", 0}}},
      {"task becomes a bullet", edit(0, 0, {u"* buy milk"}), windowed(0, 0, 0, {u"* buy milk"})},
      {"task emptied to a blank line", edit(0, 0, {u""}), windowed(0, 0, 0, {u""})},
      {"blank top-level line", edit(1, 1, {u"x"}), windowed(1, 1, 0, {u"x"})},
      {"blank line of a trimmed block", edit(8, 8, {u"x"}), inBlock(bullets, 8, 8, {u"x"})},
      {"a block line left blank where blanks are dropped", edit(7, 7, {u"  "}),
       inBlock(bullets, 7, 7, {u"  "})},
      {"a block line typed as a delimiter",
       edit(3, 3, {u"``"}),
       {FallbackReason::structuralChange}},
      {"block opener", edit(2, 2, {u"``swift"}), {FallbackReason::blockDelimiterTouched}},
      {"block closer", edit(5, 5, {u"`"}), {FallbackReason::blockDelimiterTouched}},
      {"typing a delimiter", edit(0, 0, {u"``"}), {FallbackReason::structuralChange}},
      {"typing a named opener", edit(0, 0, {u"++ List"}), {FallbackReason::structuralChange}},
      {"code line that reads as a heading",
       edit(3, 3, {u"# not a heading"}),
       {ContentOnlyEdit{codeLine, u"# not a heading", 3}}},
      {"re-indenting a bullet in a block", edit(7, 7, {u"  * one"}),
       inBlock(bullets, 7, 7, {u"  * one"})},
      {"return at the end of a top-level item", edit(0, 0, {u"+ buy milk", u""}),
       windowed(0, 0, 1, {u"+ buy milk", u""})},
      {"return inside a block", edit(3, 3, {u"  let x", u""}),
       inBlock(code, 3, 3, {u"  let x", u""})},
      {"deleting a block's lines", edit(3, 4, {u""}), inBlock(code, 3, 4, {u""})},
      {"pasting a closer into a block",
       edit(3, 3, {u"a", u"``", u"b"}),
       {FallbackReason::structuralChange}},
      {"a paste reaching a closer",
       edit(4, 5, {u"a", u"b"}),
       {FallbackReason::blockDelimiterTouched}},
      {"a range from one block into the next",
       edit(4, 7, {u"a"}),
       {FallbackReason::blockDelimiterTouched}},
      {"deleting two top-level lines", edit(0, 1, {u""}), windowed(0, 1, -1, {u""})},
      {"a window reaching a block", edit(1, 2, {u"x"}), {FallbackReason::blockDelimiterTouched}},
      {"a window past the end", edit(10, 12, {u"a", u"b"}), windowed(10, 12, -1, {u"a", u"b"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EditClassifier::classify(*document, c.event, *defaultParser(), {}), c.expected);
  }
}

// The new lines are read under the options the tree was read under: with a type turned off
// its prefix makes a plain line, and with blocks turned off no line pairs with another.
TEST(EditClassifier, readsNewLinesUnderTheTreesOptions) {
  const kf::Text plain = u"Plain words\n\n+ Book the dentist";
  struct Case {
    const char* name;
    ParseOptions options;
    EditEvent event;
    EditClass expected;
  };
  // Every build numbers its items from 1 in line order: the words are item 1 in each tree.
  const NodeID words = build(plain)->children()[0].id();
  // The cases come in pairs. With tasks on, "+ Plain words" turns the words into another type, so
  // a window is needed; with tasks off it is still a plain line and only the content changes. The
  // fence likewise stops being a delimiter once blocks are off.
  const std::vector<Case> cases{
      {"a task typed over words, tasks on",
       {},
       edit(0, 0, {u"+ Plain words"}),
       windowed(0, 0, 0, {u"+ Plain words"})},
      {"a task typed over words, tasks off",
       {.lockedTypes = {ItemType::task}},
       edit(0, 0, {u"+ Plain words"}),
       {ContentOnlyEdit{words, u"+ Plain words", 0}}},
      {"a heading typed over words, headings off",
       {.lockedTypes = {ItemType::heading}},
       edit(0, 0, {u"# Plain words"}),
       {ContentOnlyEdit{words, u"# Plain words", 0}}},
      {"a doubled task prefix, tasks off",
       {.lockedTypes = {ItemType::task}},
       edit(0, 0, {u"++"}),
       {ContentOnlyEdit{words, u"++", 0}}},
      {"a fence, blocks on", {}, edit(0, 0, {u"``"}), {FallbackReason::structuralChange}},
      {"a fence, blocks off",
       {.blocksDisabled = true},
       edit(0, 0, {u"``"}),
       {ContentOnlyEdit{words, u"``", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = testing::defaultBuilder().build(plain, DocumentID{u"test"}, c.options);
    // The same options go to the build and to the classifier. If they differed, the old and new
    // lines would be read by different rules and a change of type could be missed or made up.
    EXPECT_EQ(EditClassifier::classify(*read, c.event, *defaultParser(), c.options), c.expected);
  }
}

TEST(EditClassifier, locatesLines) {
  const auto document = build(note);
  EXPECT_FALSE(EditClassifier::locate(1, *document).has_value());
  EXPECT_EQ(EditClassifier::locate(5, *document), NodeLocation{NodeLocation::BlockDelimiter{}});
  const auto inner = EditClassifier::locate(4, *document);
  ASSERT_TRUE(inner.has_value());
  EXPECT_TRUE(std::get<NodeLocation::Item>(inner->value).isInsideBlock);
  EXPECT_FALSE(EditClassifier::locate(8, *document).has_value());
  EXPECT_TRUE(EditClassifier::liesInsideBlock(8, *document));
  EXPECT_FALSE(EditClassifier::liesInsideBlock(1, *document));
  EXPECT_FALSE(EditClassifier::locate(40, *document).has_value());
}

TEST(TouchedCategories, unitesInPlace) {
  TouchedCategories heading{.types = {ItemType::heading}, .touchedLines = {3}};
  const TouchedCategories task{
      .types = {ItemType::task}, .fellBackToFullRebuild = true, .touchedLines = {3, 5}};
  // Sets are united, so lines {3} and {3, 5} give {3, 5} with no duplicate, and the rebuild flag
  // is set if either side has it. Joining with the empty value must change nothing, so it may not
  // clear a flag already set.
  heading.formUnion(task);
  EXPECT_EQ(heading, (TouchedCategories{.types = {ItemType::heading, ItemType::task},
                                        .fellBackToFullRebuild = true,
                                        .touchedLines = {3, 5}}));
  TouchedCategories same = task;
  same.formUnion(TouchedCategories::empty());
  EXPECT_EQ(same, task);
  EXPECT_EQ(TouchedCategories::fullRebuild(), (TouchedCategories{.fellBackToFullRebuild = true}));
}

}  // namespace
}  // namespace kestrow::document
