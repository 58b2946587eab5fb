/*
 * Checks the hashes that tell whether a note's rows changed, in their content or in what the
 * rendered pane draws. Rows are hashed one by one, each with its place taken relative to the row
 * before it, and the row hashes are folded into one value per note. ChunkedNoteFolds keeps those
 * folds up to date through edits and must agree with a fold made afresh. The later tests change
 * one field at a time in copies of real rows, to tell fields that count from fields that merely
 * move a row.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"

namespace kestrow::sync {
namespace {

// The render subhash of the only item of a one-line note.
uint64_t subhashOf(kf::TextView line) {
  // One builder serves all calls, since building it means making a parser.
  static const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  const auto document = builder.build(line, document::DocumentID{u"n"});
  const auto items = document->flattenedItems();
  EXPECT_EQ(items.size(), 1u) << kf::toUtf8(line);
  return nodeRenderSubhash(*items.at(0));
}

TEST(NodeRenderSubhash, foldsTellApartOrderContentAndLength) {
  const std::vector<uint64_t> abc = {1, 2, 3};
  struct Case {
    const char* name;
    std::vector<uint64_t> other;
  };
  // The cases with an added zero row would pass unnoticed through a plain sum or xor, so length
  // and position have to enter the fold themselves.
  const std::vector<Case> cases = {
      {"order", {2, 1, 3}},   {"one row's content", {1, 2, 4}},    {"a row more", {1, 2, 3, 0}},
      {"a row less", {1, 2}}, {"a zero row before", {0, 1, 2, 3}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_NE(foldContentSubhashes(abc), foldContentSubhashes(test.other));
    EXPECT_NE(foldRenderSubhashes(abc), foldRenderSubhashes(test.other));
  }
  // With rows that are all zero, the number of rows is the one thing left to tell the lists apart.
  const std::vector<uint64_t> zeros(3, 0);
  EXPECT_NE(foldContentSubhashes(zeros), foldContentSubhashes(std::vector<uint64_t>(4, 0)));
}

TEST(NodeRenderSubhash, foldsBothArraysAsTheirOwnFoldsDo) {
  struct Case {
    const char* name;
    std::vector<uint64_t> content;
    std::vector<uint64_t> render;
  };
  // The lists may differ in length, and either may be empty: each fold must come out as if the
  // other list were not there.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one row", {0x1234}, {0x5678}},
      {"rows alike in both", {1, 2, 3}, {1, 2, 3}},
      {"more content rows", {7, 0, ~0ULL, 9}, {5}},
      {"more render rows", {}, {3, 1, 4, 1, 5}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const NoteFolds folds = foldNoteSubhashes(test.content, test.render);
    EXPECT_EQ(folds.content, foldContentSubhashes(test.content));
    EXPECT_EQ(folds.render, foldRenderSubhashes(test.render));
  }
}

// Rows of subhashes unlike each other, numbered from `from`.
std::vector<uint64_t> numberedRows(std::size_t count, uint64_t from) {
  std::vector<uint64_t> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back(spreadWord(from + i));
  return rows;
}

// One change to both lists: rows [first, last) replaced by `count` fresh rows, then the rows
// `written` given fresh subhashes.
struct ListEdit {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t count = 0;
  // These are indices into the lists as they stand after the replacement. With 1000 rows and one
  // added, index 1000 is valid and names the last row.
  std::vector<std::size_t> written;
};

// Applies one edit to both lists and reports it to the folds. The order matters: the splice gives
// the folds the new row count, and the rows touched afterwards are numbered by it. The folds get
// no values here; they read the lists when fold() is called.
void applyEdit(const ListEdit& edit, uint64_t seed, std::vector<uint64_t>& content,
               std::vector<uint64_t>& render, ChunkedNoteFolds& folds) {
  const auto replace = [&](std::vector<uint64_t>& list, uint64_t from) {
    const std::vector<uint64_t> fresh = numberedRows(edit.count, from);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(edit.first),
               list.begin() + static_cast<std::ptrdiff_t>(edit.last));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(edit.first), fresh.begin(), fresh.end());
  };
  // Each seed has a number range of its own, with render rows starting 2^20 above the content
  // rows. As long as an edit adds fewer rows than that, no number is used twice; the starting rows
  // lie below 2^32 and seeds start at 1.
  replace(content, seed << 32);
  replace(render, (seed << 32) + (1u << 20));
  folds.splice(edit.first, edit.last, edit.count);
  for (const std::size_t row : edit.written) {
    content[row] = spreadWord(content[row]);
    // Flipping all bits is certain to give another value, so the touched row really differs.
    render[row] = ~render[row];
    folds.touch(row);
  }
}

TEST(ChunkedNoteFolds, splicedFoldsEqualAFreshFold) {
  constexpr std::size_t rows = 1000;
  struct Case {
    const char* name;
    std::vector<ListEdit> edits;
  };
  // The windows cover both ends, the middle and the whole list. In the last case the row count
  // goes from 1000 to 999, 990, 1290 and then 192. Row 998 is the last one after the first edit,
  // and row 428 is the first after the 300 inserted at 128.
  const std::vector<Case> cases = {
      {"nothing changed", {}},
      {"a row added at the first row", {{.first = 0, .last = 0, .count = 1}}},
      {"the first row replaced", {{.first = 0, .last = 1, .count = 1}}},
      {"a row added after the last", {{.first = rows, .last = rows, .count = 1}}},
      {"the last row dropped", {{.first = rows - 1, .last = rows, .count = 0}}},
      {"a middle row split in two", {{.first = 500, .last = 501, .count = 2}}},
      {"rows across a run's end replaced", {{.first = 120, .last = 140, .count = 3}}},
      {"rows across several runs dropped", {{.first = 100, .last = 700, .count = 0}}},
      {"many rows pasted in the middle", {{.first = 400, .last = 400, .count = 900}}},
      {"every row dropped", {{.first = 0, .last = rows, .count = 0}}},
      {"rows written far from the window",
       {{.first = 10, .last = 10, .count = 1, .written = {0, 127, 128, 129, 600, rows}}}},
      {"edits one after another",
       {{.first = 3, .last = 5, .count = 1, .written = {998}},
        {.first = 990, .last = 999, .count = 0},
        {.first = 128, .last = 128, .count = 300, .written = {0, 127, 428}},
        {.first = 0, .last = 1100, .count = 2}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<uint64_t> content = numberedRows(rows, 0);
    std::vector<uint64_t> render = numberedRows(rows, 1u << 30);
    ChunkedNoteFolds folds;
    folds.rebuild(content, render);
    // Folding once before any edit separates a wrong rebuild from a wrong splice.
    ASSERT_EQ(folds.fold(content, render), foldNoteSubhashes(content, render));
    uint64_t seed = 1;
    for (const ListEdit& edit : test.edits) {
      // The seed rises with each edit, so later rows are never equal to those an earlier edit put
      // in.
      applyEdit(edit, seed++, content, render, folds);
      // The count is checked first, since a wrong one would make the folds below meaningless.
      ASSERT_EQ(folds.rows(), content.size());
      EXPECT_EQ(folds.fold(content, render), foldNoteSubhashes(content, render));
    }
  }
}

TEST(ChunkedNoteFolds, foldsFollowRandomEdits) {
  for (const uint64_t seed : {1u, 7u, 42u, 1234u}) {
    SCOPED_TRACE(seed);
    uint64_t state = seed;
    // Gives a number from 0 up to, but not including, the bound, and 0 for a bound of 0, which
    // avoids a division by zero. The sequence follows from the seed alone, so a failing step can
    // be repeated.
    const auto below = [&](std::size_t bound) {
      state = spreadWord(state);
      return bound == 0 ? 0 : static_cast<std::size_t>(state % bound);
    };
    std::vector<uint64_t> content = numberedRows(50, seed);
    std::vector<uint64_t> render = numberedRows(50, seed + (1u << 30));
    ChunkedNoteFolds folds;
    folds.rebuild(content, render);
    for (int step = 0; step < 60; ++step) {
      ListEdit edit;
      // The first row may equal the size, which makes the edit an append.
      edit.first = below(content.size() + 1);
      // At most 300 rows are taken out, and never past the end: with 50 rows and a first row of
      // 45, the last is at most 50.
      edit.last = edit.first + below(std::min<std::size_t>(content.size() - edit.first, 300) + 1);
      // Each fifth step may add up to 599 rows, the others at most 7, so the lists go through
      // large jumps as well as small edits.
      edit.count = below(step % 5 == 0 ? 600 : 8);
      const std::size_t after = content.size() - (edit.last - edit.first) + edit.count;
      // Written rows are drawn from the size after the edit. When the edit leaves no rows there is
      // nothing to write, and the loop is skipped.
      for (std::size_t k = below(4); k > 0 && after > 0; --k) edit.written.push_back(below(after));
      // Steps stay below 60, so the products of 100 keep the seeds of one run apart.
      applyEdit(edit, seed * 100 + static_cast<uint64_t>(step), content, render, folds);
      ASSERT_EQ(folds.fold(content, render), foldNoteSubhashes(content, render)) << step;
    }
  }
}

TEST(NodeRenderSubhash, changesOnlyWithWhatTheRenderedPaneDraws) {
  struct Case {
    const char* name;
    kf::Text before;
    kf::Text after;
    bool changes;
  };
  // Plain words of a task, highlight or bullet do not count, but whether there are any does.
  // Headings and comments count with their words. A footnote brings the words of its row back in,
  // while a note link brings in the link's own target, label and fragment and leaves plain words
  // beside it out, unless they are the first words to stand there.
  const std::vector<Case> cases = {
      {"task words", u"+ buy milk", u"+ buy bread", false},
      {"highlight words", u"! look here", u"! look there", false},
      {"bullet words", u"* one thing", u"* another thing", false},
      {"bullet becomes empty", u"* one", u"*", true},
      {"plain text becomes an address", u"see the site", u"https://example.org", true},
      {"address changes", u"https://example.org", u"https://example.com", true},
      {"heading words", u"# One", u"# Two", true},
      {"comment words", u"/ one", u"/ two", true},
      {"task with a footnote", u"+ buy milk^", u"+ buy bread^", true},
      {"task with a note link", u"+ see [[One]]", u"+ see [[Two]]", true},
      {"words beside a note link", u"see [[One]] today", u"see [[One]] tomorrow", false},
      {"words typed before a note link", u"see [[One]]", u"go and see [[One]]", false},
      {"a note link's label", u"see [[One|the first]]", u"see [[One|the other]]", true},
      {"a note link's fragment", u"see [[One#Top]]", u"see [[One#End]]", true},
      {"a note link alone gets words beside it", u"[[One]]", u"[[One]] too", true},
      {"a styled run beside a note link", u"see [[One]] now", u"see [[One]] *now*", true},
      {"a footnote beside a note link", u"see [[One]] now^", u"see [[One]] then^", true},
      {"type", u"+ buy milk", u"! buy milk", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(subhashOf(test.before) != subhashOf(test.after), test.changes);
  }
}

TEST(NodeRenderSubhash, seesNoteLinkResolutionsAndResolutionState) {
  const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  const auto document = builder.build(u"+ see [[One]]\n+ plain task", document::DocumentID{u"n"});
  const auto items = document->flattenedItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(containsNoteLinkSegment(*items[0]));
  EXPECT_FALSE(containsNoteLinkSegment(*items[1]));

  const uint64_t before = nodeRenderSubhash(*items[0]);
  // The content is changed in a copy and set back as a whole. The text stays as it was, so a new
  // hash can come only from the resolution.
  formatting::InlineContent resolved = items[0]->content();
  for (auto& segment : resolved.segments) {
    if (auto* link = segment.getIf<formatting::NoteLinkSpan>()) {
      link->resolution = {formatting::NoteLinkResolution::Missing{}};
    }
  }
  items[0]->setContent(resolved);
  EXPECT_NE(nodeRenderSubhash(*items[0]), before) << "same text, another resolution";

  const uint64_t open = nodeRenderSubhash(*items[1]);
  items[1]->setIsCompleted(true);
  EXPECT_NE(nodeRenderSubhash(*items[1]), open);
  // Hashing the same row twice after the same previous row has to give the same value.
  EXPECT_EQ(nodeContentSubhash(*items[1], items[0]), nodeContentSubhash(*items[1], items[0]));
}

TEST(NodeRenderSubhash, carriesSubhashesOverToACopyThatDiffersOnlyInPlace) {
  // Both callbacks give the engine nothing, so the sync works from the text alone.
  SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const SyncResult synced =
      engine.syncSynchronous(u"n", u"# Plans\n++ Packing\n+ Socks\n++", {}, {}, std::nullopt);
  ASSERT_NE(synced.document, nullptr);
  const auto& children = synced.document->children();
  ASSERT_EQ(children.size(), 2u);
  ASSERT_NE(children[1].block(), nullptr);
  ASSERT_EQ(children[1].block()->innerItems().size(), 1u);
  const document::ItemNode& source = *children[1].block()->innerItems()[0];
  // The source must have a group and a heading line. Otherwise the cases that clear or replace
  // them might change nothing and pass for that reason.
  ASSERT_TRUE(source.parentBlockGroupId().has_value());
  ASSERT_TRUE(source.cachedSectionHeadingLine().has_value());
  using Edit = void (*)(document::ItemNode&);
  struct Case {
    const char* name;
    Edit edit;
    // Whether the copy reads like the source but for its place.
    bool same;
  };
  // The cases marked true alter the row's line, its heading's line or its group, which are its
  // place. The others alter what the row is or shows, and one such change is enough to make the
  // copy different.
  const std::vector<Case> cases = {
      {"unchanged", [](document::ItemNode&) {}, true},
      {"line", [](document::ItemNode& c) { c.setRange(document::SourceRange::wholeLine(40)); },
       true},
      {"heading line", [](document::ItemNode& c) { c.setCachedSectionHeadingLine(17); }, true},
      {"no heading line", [](document::ItemNode& c) { c.setCachedSectionHeadingLine({}); }, true},
      {"group", [](document::ItemNode& c) { c.setParentBlockGroupId(u"block-30-task"); }, true},
      {"all of its place",
       [](document::ItemNode& c) {
         c.setRange(document::SourceRange::wholeLine(41));
         c.setCachedSectionHeadingLine(3);
         c.setParentBlockGroupId(u"block-40-task");
       },
       true},
      {"type", [](document::ItemNode& c) { c.setType(markup::ItemType::plainText); }, false},
      {"content", [](document::ItemNode& c) { c.setContent(formatting::InlineContent{}); }, false},
      {"directive scope",
       [](document::ItemNode& c) { c.setDirectiveScope(markup::DirectiveScope::block); }, false},
      {"completed", [](document::ItemNode& c) { c.setIsCompleted(true); }, false},
      {"removed", [](document::ItemNode& c) { c.setIsRemoved(true); }, false},
      {"ignored", [](document::ItemNode& c) { c.setIsIgnored(true); }, false},
      {"indent", [](document::ItemNode& c) { c.setIndentLevel(2); }, false},
      {"block", [](document::ItemNode& c) { c.setParentBlockId(document::NodeID{}); }, false},
      {"heading", [](document::ItemNode& c) { c.setCachedSectionHeading(u"Elsewhere"); }, false},
      {"block name", [](document::ItemNode& c) { c.setParentBlockName(u"other"); }, false},
      {"block hint", [](document::ItemNode& c) { c.setParentBlockLanguageHint(u"writeTo"); },
       false},
      {"own hint", [](document::ItemNode& c) { c.setOwnLanguageHint(u"swift"); }, false},
      {"callout", [](document::ItemNode& c) { c.setCalloutId(u"note"); }, false},
      {"display content", [](document::ItemNode& c) { c.setDisplayContent(u"shown"); }, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case edits a fresh clone, so the source keeps its hashes and the changes do not add up.
    const document::ItemPtr copy = source.clone();
    test.edit(*copy);
    ASSERT_EQ(sameButPlace(source, *copy), test.same);
    // A clone that was not given new content passes either way of comparing, so both modes must
    // agree here.
    ASSERT_EQ(sameButPlace(source, *copy, ContentCompared::byValue), test.same);
    // As the first row and after the heading's row.
    const document::ItemNode* heading = children[0].item();
    // The place is relative to the previous row, so the carry has to hold with a row above and
    // with none.
    for (const document::ItemNode* previous :
         {static_cast<const document::ItemNode*>(nullptr), heading}) {
      SCOPED_TRACE(previous != nullptr ? "after a row" : "first row");
      // The subtraction is unsigned and wraps, which is harmless: if the word falls from 10 to 7,
      // adding the wrapped difference to an old hash still lowers it by exactly 3.
      const uint64_t shift = nodePlaceWord(*copy, previous) - nodePlaceWord(source, previous);
      // What a carried-over subhash is, checked against a fresh one: a field the comparison
      // missed would leave the two apart.
      const bool contentCarries =
          nodeContentSubhash(source, previous) + shift == nodeContentSubhash(*copy, previous);
      const bool renderCarries =
          nodeRenderSubhash(source, previous) + shift == nodeRenderSubhash(*copy, previous);
      if (test.same) {
        EXPECT_TRUE(contentCarries);
        EXPECT_TRUE(renderCarries);
      } else {
        // One of the two hashes may still carry, because a field can matter to content and not to
        // rendering. Both carrying would mean the changed field is in neither.
        EXPECT_FALSE(contentCarries && renderCarries) << "the case changes a field that is hashed";
      }
    }
  }
  // Equal contents held apart are not looked into, unless asked: then the subhashes carry.
  const document::ItemPtr rebuilt = source.withContent(source.content());
  // The default comparison says no although the contents are equal, which costs a fresh hash but
  // never a wrong one.
  EXPECT_FALSE(sameButPlace(source, *rebuilt));
  EXPECT_TRUE(sameButPlace(source, *rebuilt, ContentCompared::byValue));
  EXPECT_EQ(nodeRenderSubhash(source), nodeRenderSubhash(*rebuilt));
  EXPECT_EQ(nodeContentSubhash(source, nullptr), nodeContentSubhash(*rebuilt, nullptr));
  // Comparing by value must still notice a real difference in the text.
  formatting::InlineContent other = source.content();
  other.rawText += u" more";
  EXPECT_FALSE(
      sameButPlace(source, *source.withContent(std::move(other)), ContentCompared::byValue));
}

// Rows of a small note, each a copy of its own: a heading, a task in its section, two tasks of
// a block and a task after the block.
std::vector<document::ItemPtr> placedRows() {
  SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const SyncResult synced = engine.syncSynchronous(
      u"n", u"# Plans\n+ Socks\n++ Packing\n+ Charger\n+ Cable\n++\n+ Tickets", {}, {},
      std::nullopt);
  std::vector<document::ItemPtr> rows;
  for (const auto& item : synced.nodes) rows.push_back(item->clone());
  return rows;
}

// The group the block parser names a block of the note above after its opening line.
kf::Text packingGroup(int64_t openLine) {
  return markup::BlockParser::blockGroupId(openLine, markup::ItemType::task);
}

TEST(NodeRenderSubhash, rowsThatMoveWithTheRowsAroundThemKeepTheirSubhashes) {
  const auto rows = placedRows();
  ASSERT_EQ(rows.size(), 5u);
  ASSERT_EQ(rows[2]->parentBlockGroupId(), packingGroup(2));
  ASSERT_TRUE(rows[4]->cachedSectionHeadingLine().has_value());
  const std::vector<uint64_t> content = contentSubhashesOf(rows);
  const std::vector<uint64_t> render = renderSubhashesOf(rows);
  // Every row from the block on moves down three lines, its block with it: only the first
  // moved row's words change, whether its heading stays above or moves with it.
  for (const bool headingMoves : {false, true}) {
    SCOPED_TRACE(headingMoves ? "the heading moves with the rows" : "the heading stays");
    auto moved = placedRows();
    for (std::size_t i = 2; i < moved.size(); ++i) {
      document::ItemNode& row = *moved[i];
      row.setRange(document::SourceRange::wholeLine(row.range().start.line + 3));
      // The heading line is read without a check, which needs each moved row to lie in a section,
      // as they do below "# Plans".
      if (headingMoves) row.setCachedSectionHeadingLine(*row.cachedSectionHeadingLine() + 3);
      // The block opens three lines lower as well, at 5 instead of 2. Tickets has no group and is
      // left without one.
      if (row.parentBlockGroupId()) row.setParentBlockGroupId(packingGroup(5));
    }
    const std::vector<uint64_t> movedContent = contentSubhashesOf(moved);
    const std::vector<uint64_t> movedRender = renderSubhashesOf(moved);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      // Index 2 is Charger, the first moved row. The rows after it moved together with their
      // predecessor, so their hashes have to stay equal, for content and for rendering alike.
      EXPECT_EQ(movedContent[i] != content[i], i == 2);
      EXPECT_EQ(movedRender[i] != render[i], i == 2);
    }
  }
}

TEST(NodeRenderSubhash, foldsTellApartListsThatDifferInOneRowsPlace) {
  const auto rows = placedRows();
  // These folds of the unedited note are what each case is compared with.
  const NoteFolds folds = foldNoteSubhashes(contentSubhashesOf(rows), renderSubhashesOf(rows));
  using Edit = void (*)(document::ItemNode&);
  struct Case {
    const char* name;
    std::size_t row;
    Edit edit;
  };
  // The edits reach the first, middle and last rows, because a hash that is relative to the
  // previous row could lose a change at either end. The group is changed in its line, in its type,
  // to a name without the usual form, and to none.
  const std::vector<Case> cases = {
      {"the first row's line", 0,
       [](document::ItemNode& r) { r.setRange(document::SourceRange::wholeLine(1)); }},
      {"a middle row's line", 1,
       [](document::ItemNode& r) { r.setRange(document::SourceRange::wholeLine(2)); }},
      {"the last row's line", 4,
       [](document::ItemNode& r) { r.setRange(document::SourceRange::wholeLine(9)); }},
      {"a heading line", 1, [](document::ItemNode& r) { r.setCachedSectionHeadingLine(1); }},
      {"the last row's heading line", 4,
       [](document::ItemNode& r) { r.setCachedSectionHeadingLine(5); }},
      {"no heading line", 3, [](document::ItemNode& r) { r.setCachedSectionHeadingLine({}); }},
      {"the first row's heading line", 0,
       [](document::ItemNode& r) { r.setCachedSectionHeadingLine(7); }},
      {"the block's opening line", 3,
       [](document::ItemNode& r) { r.setParentBlockGroupId(packingGroup(1)); }},
      {"the block's type", 2,
       [](document::ItemNode& r) { r.setParentBlockGroupId(u"block-2-code"); }},
      {"a group of another form", 2,
       [](document::ItemNode& r) { r.setParentBlockGroupId(u"packing"); }},
      {"no group", 2, [](document::ItemNode& r) { r.setParentBlockGroupId(std::nullopt); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case starts from new rows, so exactly one row differs from the note above.
    auto edited = placedRows();
    test.edit(*edited[test.row]);
    const NoteFolds editedFolds =
        foldNoteSubhashes(contentSubhashesOf(edited), renderSubhashesOf(edited));
    EXPECT_NE(editedFolds.content, folds.content);
    EXPECT_NE(editedFolds.render, folds.render);
  }
}

}  // namespace
}  // namespace kestrow::sync
