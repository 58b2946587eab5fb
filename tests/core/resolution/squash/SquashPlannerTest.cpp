/*
 * Checks how resolved removals and replacing finds are squashed into a note's text, first step by
 * step and then as a whole. Note text is built into a tree, the state a resolution run would leave
 * is set on it by hand, and a plan of deleted and rewritten lines is computed and applied to the
 * same text. The state has to be on the tree before planning, since the plan is read from it.
 * Baking goes through a handler: the real find-and-replace engine for whole plans, a scripted one
 * where the requests themselves are checked. Line numbers are zero-based throughout.
 */
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/squash/SquashPlanner.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/Lines.h"

namespace kestrow::resolution::SquashPlanner {
namespace {

using document::DocumentNode;
using document::ItemNode;
using document::NodeRef;
using markup::FindDirective;
using markup::ItemType;
using markup::TableFormat;
using search::FindReplaceEngine::Resolution;

std::string utf8(kf::TextView text) { return kf::toUtf8(text); }

// The parser, the engine and the plan settings take their prefixes from this one mapping, so a
// line is read the same way by each of them.
const markup::PrefixMapping& mapping() { return markup::PrefixMapping::defaultMapping(); }

// The one place tests turn note text into a document tree.
std::unique_ptr<DocumentNode> buildDocument(kf::TextView text) {
  // Built on the first call and kept for the later ones; each call still returns a new tree, so
  // state set by one test does not reach another.
  static const document::DocumentBuilder builder(markup::MarkupParser::create(mapping()));
  return builder.build(text, document::DocumentID{u"squash"});
}

// The tree is const but hands out mutable items, which is how the tests set resolved state on it.
// If several items sat on one line, the last one visited would be returned.
ItemNode& itemOn(const DocumentNode& document, int64_t line) {
  ItemNode* found = nullptr;
  document.forEachItem([&](ItemNode& item) {
    if (item.lineNumber() == line) found = &item;
  });
  EXPECT_NE(found, nullptr) << "no item on line " << line;
  return *found;
}

// What a resolution run would leave on the tree.
void markRemoved(const DocumentNode& document, int64_t line, std::optional<int64_t> byLine) {
  // Only the item is marked. The directive on byLine is left as it is, and removalPlan picks its
  // line up from the removed item.
  ItemNode& item = itemOn(document, line);
  item.setIsRemoved(true);
  item.setRemovedByLine(byLine);
}

// Points a directive at a task by the task's node id, as a unique match would. ASSERT_TRUE can
// only be used in a function returning void, and on failure it leaves this helper, not the calling
// test.
void resolveDirective(const DocumentNode& document, int64_t directiveLine, int64_t taskLine) {
  ItemNode& directive = itemOn(document, directiveLine);
  // This is a copy, so the new target takes effect only once setReferences stores it back.
  auto references = directive.references();
  ASSERT_TRUE(document::setPrimaryTarget(
      references, {NodeRef::Resolution::Resolved{itemOn(document, taskLine).id()}}));
  directive.setReferences(std::move(references));
}

// The application's handler: the find-and-replace engine with the request's footnote ordinals.
BakeHandler engineHandler(bool inlineFormattingDisabled = false) {
  // The flag is captured by value because the handler outlives this call. The settings are built
  // anew for each request, since the ordinals differ from one request to the next.
  return [inlineFormattingDisabled](const BakeRequest& request) {
    auto settings =
        search::FindReplaceEngine::EngineSettings::engineBuilt(mapping(), inlineFormattingDisabled);
    settings.footnoteOrdinals = request.footnoteOrdinals;
    return search::FindReplaceEngine::resolve(request.content, request.scope, request.directives,
                                              settings);
  };
}

// The formatting flag goes both to the planner and to the engine behind the handler; if the two
// disagreed, they would compare different display texts.
Plan planWithEngine(const DocumentNode& document, kf::TextView text,
                    const PlanSettings& settings = {.prefixMapping = mapping()}) {
  return plan(document, text, settings, engineHandler(settings.inlineFormattingDisabled));
}

// Squashes `text` whose only resolved state is what `prepare` sets on its tree.
kf::Text squash(kf::TextView text,
                const std::function<void(const DocumentNode&)>& prepare = nullptr) {
  // The plan speaks in line numbers of this text, so the tree, the plan and apply must all be
  // given the same one.
  const auto document = buildDocument(text);
  if (prepare) prepare(*document);
  return SquashPlanner::apply(planWithEngine(*document, text), text);
}

// A handler scripted by content: listed contents get the given resolution, any other content
// comes back unchanged and unmatched. Every request is recorded.
struct ScriptedHandler {
  // Keyed by content alone: two items with equal content get the same answer, whatever their line
  // or kind.
  std::map<kf::Text, Resolution> byContent;
  std::shared_ptr<std::vector<BakeRequest>> requests = std::make_shared<std::vector<BakeRequest>>();

  BakeHandler handler() const {
    // The script is copied into the handler, so later changes to byContent do not reach it. The
    // request list is shared through the pointer, which lets a test read it after the handler has
    // run.
    return [script = byContent, requests = requests](const BakeRequest& request) {
      requests->push_back(request);
      const auto found = script.find(request.content);
      if (found != script.end()) return found->second;
      return Resolution{.displayText = request.content, .bakedSource = request.content};
    };
  }
};

// Both sets hold the line numbers of directives, not of the item that was baked. A line can be in
// both: it matched, but its replacement could not be written into the source.
Resolution baked(kf::Text source, std::set<int64_t> matched, std::set<int64_t> unbaked = {}) {
  return {.bakedSource = std::move(source),
          .matchedDirectiveLines = std::move(matched),
          .unbakedDirectiveLines = std::move(unbaked)};
}

// The line number is the directive's identity in requests and results. It need not exist in the
// note: several tests use 5, 7 or 9 with a text of one to three lines.
FindDirective replacing(kf::Text term, kf::Text replacement, int64_t line) {
  return {.searchTerm = std::move(term), .replacement = std::move(replacement), .lineNumber = line};
}

// Inputs a case leaves out stay empty, so it names only what it is about. Matches are reported
// only for directives listed in replacingLines.
struct BakeInputs {
  std::function<void(const DocumentNode&)> prepare;
  std::set<int64_t> replacingLines;
  Plan removalPlan;
  FootnoteOrdinalsByLine ordinals;
  TableFormat defaultFormat = TableFormat::kestrow;
};

// Runs a single baking pass without the planning around it, so no find is excluded and no find
// line is deleted. That shows what the pass itself reports.
BakeOutcome bakeText(kf::TextView text, const std::vector<FindDirective>& directives,
                     const BakeHandler& handler, const BakeInputs& inputs) {
  const auto document = buildDocument(text);
  if (inputs.prepare) inputs.prepare(*document);
  // The split yields views, while the context wants a vector of owned texts, so each line is
  // copied.
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return bakeDocument(directives, BakeContext{.replacingLines = inputs.replacingLines,
                                              .removalPlan = inputs.removalPlan,
                                              .footnoteOrdinals = inputs.ordinals,
                                              .handler = handler,
                                              .lines = lines,
                                              .document = *document,
                                              .defaultTableFormat = inputs.defaultFormat});
}

// Contents in the order in which they were sent, repeats included, so comparisons also check the
// order of the walk.
std::vector<kf::Text> requestedContents(const ScriptedHandler& script) {
  std::vector<kf::Text> contents;
  for (const BakeRequest& request : *script.requests) contents.push_back(request.content);
  return contents;
}

// --- apply ---

TEST(SquashPlannerApply, anEmptyPlanGivesTheTextBackByteForByte) {
  // Covers no lines at all, missing and repeated final newlines, CR-LF, whitespace-only lines and
  // a lone CR at the end. An empty plan must not normalise any of them, nor collapse blank runs.
  const kf::Text texts[] = {u"", u"\n", u"a", u"a\n", u"a\r\nb\r\n", u"  \n\n\nx\r", u"+ t\n\n"};
  // The counters alone do not make a plan non-empty.
  const Plan plans[] = {Plan{}, Plan{.removedItemCount = 2, .spentFindLineIndices = {1}}};
  for (const kf::Text& text : texts) {
    for (const Plan& emptyPlan : plans) {
      SCOPED_TRACE(utf8(text));
      ASSERT_TRUE(emptyPlan.isEmpty());
      EXPECT_EQ(SquashPlanner::apply(emptyPlan, text), text);
    }
  }
}

TEST(SquashPlannerApply, rewritesReplaceWholeLinesAndKeepEveryOtherByte) {
  // Lines are cut at LF, so the CR belongs to the line. A rewrite therefore has to bring its own
  // CR, as "+ B\r" does, or that line would end in a bare LF. Indices outside the text, here 7 and
  // -1, have no effect.
  const kf::Text text = u"+ a\r\n+ b\r\n+ c\r\n";
  EXPECT_EQ(SquashPlanner::apply(
                Plan{.lineRewrites = {{1, u"+ B\r"}, {7, u"past the end"}, {-1, u"x"}}}, text),
            u"+ a\r\n+ B\r\n+ c\r\n");
  // Deleting keeps the CR-LF of the lines that stay.
  EXPECT_EQ(SquashPlanner::apply(Plan{.lineIndices = {1}}, text), u"+ a\r\n+ c\r\n");
}

TEST(SquashPlannerApply, aLineBothRewrittenAndDeletedIsDeleted) {
  EXPECT_EQ(
      SquashPlanner::apply(Plan{.lineIndices = {1}, .lineRewrites = {{1, u"new"}}}, u"a\nb\nc"),
      u"a\nc");
}

TEST(SquashPlannerApply, blankLinesMeetingAtADeletionCollapse) {
  struct Case {
    const char* name;
    kf::Text text;
    std::set<int64_t> deleted;
    kf::Text expected;
  };
  const Case cases[] = {
      {"only non-blank line between blank runs", u"a\n\n\nx\n\n\nb", {3}, u"a\n\nb"},
      {"blank runs of whitespace and CR", u"a\r\n \r\nx\r\n\t\r\nb", {2}, u"a\r\n \r\nb"},
      {"first line takes the blanks below it", u"x\n\n\nb\nc", {0}, u"b\nc"},
      {"every non-blank line", u"x\n\n\ny\n", {0, 3}, u""},
      {"last line takes the blanks above it down to one", u"a\n\n\nx", {3}, u"a\n"},
      {"a blank run below a deletion shrinks to one", u"a\nx\n\n\nb", {1}, u"a\n\nb"},
      {"a deletion between non-blank lines changes nothing else",
       u"a\nx\nb\n\n\nc",
       {1},
       u"a\nb\n\n\nc"},
      {"blank lines away from any deletion stay", u"a\n\n\nb\nx\nc", {4}, u"a\n\n\nb\nc"},
      {"two gaps in one blank run", u"a\n\nx\n\ny\n\nb", {2, 4}, u"a\n\nb"},
      {"final newline after the last kept line stays", u"a\nx\n", {1}, u"a\n"},
      {"deleted lines past the end are ignored", u"a\nb", {5}, u"a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8(SquashPlanner::apply(Plan{.lineIndices = c.deleted}, c.text)), utf8(c.expected));
  }
}

// --- removal plan ---

TEST(SquashPlannerRemoval, aRemovedItemLosesTheLinesItsRangeCovers) {
  struct Case {
    const char* name;
    document::SourceRange range;
    std::set<int64_t> expected;
  };
  const Case cases[] = {
      {"ends at column 0 of line E", {{1, 0}, {3, 0}}, {1, 2, 5}},
      {"ends inside line E", {{1, 0}, {3, 2}}, {1, 2, 3, 5}},
      {"empty range keeps its start line", {{1, 0}, {1, 0}}, {1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = buildDocument(u"+ a\n+ b\n+ c\n+ d\n+ e\n_ b");
    ItemNode& item = itemOn(*document, 1);
    // Replaces the range the parser gave, so that the three shapes can be tried on the same
    // one-line item.
    item.setRange(c.range);
    markRemoved(*document, 1, 5);
    const Plan plan = removalPlan(*document);
    EXPECT_EQ(plan.lineIndices, c.expected);
    EXPECT_EQ(plan.removedItemCount, 1);
  }
}

TEST(SquashPlannerRemoval, aRemovalThatRemovedTwoItemsIsDeletedOnce) {
  const kf::Text text = u"+ milk\n+ milk\n+ bread\n_ milk\n";
  const auto document = buildDocument(text);
  markRemoved(*document, 0, 3);
  markRemoved(*document, 1, 3);
  const Plan plan = removalPlan(*document);
  EXPECT_EQ(plan, (Plan{.lineIndices = {0, 1, 3}, .removedItemCount = 2}));
  EXPECT_EQ(SquashPlanner::apply(plan, text), u"+ bread\n");
}

TEST(SquashPlannerRemoval, blockDelimitersGoOnlyWithTheLastInnerItem) {
  const kf::Text text = u"++\na\nb\n++\n_ a\n_ b";
  {
    const auto document = buildDocument(text);
    markRemoved(*document, 1, 4);
    markRemoved(*document, 2, 5);
    const Plan plan = removalPlan(*document);
    EXPECT_EQ(plan.lineIndices, (std::set<int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(SquashPlanner::apply(plan, text), u"");
  }
  {
    const auto document = buildDocument(text);
    markRemoved(*document, 1, 4);
    const Plan plan = removalPlan(*document);
    EXPECT_EQ(plan.lineIndices, (std::set<int64_t>{1, 4}));
    EXPECT_EQ(SquashPlanner::apply(plan, text), u"++\nb\n++\n_ b");
  }
}

TEST(SquashPlannerRemoval, anUnclosedOrEmptyBlockKeepsWhatItHas) {
  {
    // The block is put together by hand to get one with an opening delimiter and no closing one.
    auto inner = ItemNode::make({.id = document::NodeID{2},
                                 .type = ItemType::task,
                                 .content = {.rawText = u"a"},
                                 .range = document::SourceRange::wholeLine(1)});
    inner->setIsRemoved(true);
    auto block = document::BlockNode::make({.id = document::NodeID{1},
                                            .type = ItemType::task,
                                            .openDelimiter = {0, 0},
                                            .innerItems = {inner},
                                            .range = {{0, 0}, {2, 0}}});
    // Ids 1 and 2 are already taken by the block and its item, so the allocator starts at 3.
    const DocumentNode document(document::DocumentID{u"unclosed"}, {document::Node(block)}, {},
                                document::NodeIDAllocator(3));
    EXPECT_EQ(removalPlan(document), (Plan{.lineIndices = {0, 1}, .removedItemCount = 1}));
  }
  {
    // An empty block has no inner item left either, but none was removed, so its delimiters are
    // not touched.
    const auto document = buildDocument(u"++\n++\n+ a");
    EXPECT_TRUE(removalPlan(*document).isEmpty());
  }
}

TEST(SquashPlannerRemoval, completedItemsAndUnusedRemovalsStay) {
  const kf::Text text = u"+ milk\n- milk\n_ nothing here\n. write\n, milk";
  const auto document = buildDocument(text);
  itemOn(*document, 0).setIsCompleted(true);
  const Plan plan = planWithEngine(*document, text);
  EXPECT_TRUE(plan.isEmpty());
  EXPECT_EQ(SquashPlanner::apply(plan, text), text);
}

// --- baking pass ---

TEST(SquashPlannerBake, ineligibleItemsAndSeparatorRowsAreNeverSent) {
  const kf::Text text =
      u"+ removed\n+ ignored\n+ deleted\n, x | y\n&&\nh | i\n--- | :-:\nc | d\n&&\n"
      u"&&csv\nh\n---\n&&\n+ kept";
  const auto document = buildDocument(text);
  ScriptedHandler script;
  {
    itemOn(*document, 0).setIsRemoved(true);
    itemOn(*document, 1).setIsIgnored(true);
  }
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  const std::set<int64_t> replacingLines{3};
  const Plan removal{.lineIndices = {2}};
  const FootnoteOrdinalsByLine ordinals;
  const auto handler = script.handler();
  (void)bakeDocument({replacing(u"x", u"y", 3)}, {.replacingLines = replacingLines,
                                                  .removalPlan = removal,
                                                  .footnoteOrdinals = ordinals,
                                                  .handler = handler,
                                                  .lines = lines,
                                                  .document = *document,
                                                  .defaultTableFormat = TableFormat::kestrow});
  // The pipe table's separator row is passed over; the CSV table's "---" is an ordinary row.
  EXPECT_EQ(requestedContents(script),
            (std::vector<kf::Text>{u"h", u"i", u"c", u"d", u"h", u"---", u"kept"}));
  // "kept" is the one item among the requests; the other six are table cells. The projection must
  // tell the two apart for the handler.
  for (const BakeRequest& request : *script.requests) {
    EXPECT_EQ(request.directives.size(), 1U);
    EXPECT_EQ(request.projection,
              request.content == u"kept" ? BakeProjection::renderedRow : BakeProjection::tableCell);
  }
}

TEST(SquashPlannerBake, tableRowsSplitInTheirBlockFormatOrTheDefault) {
  struct Case {
    const char* name;
    kf::Text text;
    TableFormat defaultFormat;
    std::vector<kf::Text> cells;
    kf::Text rewritten;
  };
  // The rewritten text shows that a row is joined again with the separator it was split by: pipe,
  // semicolon, or the comma of the block's own hint even though the default is the pipe format.
  const Case cases[] = {
      {"top-level row in the default pipe format",
       u"& a | b",
       TableFormat::kestrow,
       {u"a", u"b"},
       u"& A | b"},
      {"top-level row in a default delimited format",
       u"& a;b",
       TableFormat::semicolon,
       {u"a", u"b"},
       u"& A;b"},
      {"a block's hint wins over the default",
       u"&&csv\na,b\n&&",
       TableFormat::kestrow,
       {u"a", u"b"},
       u"A,b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only "a" is scripted; "b" comes back unchanged and unmatched, so one changed cell is enough
    // to rewrite the row.
    ScriptedHandler script{.byContent = {{u"a", baked(u"A", {9})}}};
    const auto outcome = bakeText(c.text, {replacing(u"a", u"A", 9)}, script.handler(),
                                  {.replacingLines = {9}, .defaultFormat = c.defaultFormat});
    EXPECT_EQ(requestedContents(script), c.cells);
    ASSERT_EQ(outcome.lineRewrites.size(), 1U);
    // The entry is taken by position because its line differs: 0 for the top-level rows, 1 for the
    // row inside the block.
    EXPECT_EQ(outcome.lineRewrites.begin()->second, c.rewritten);
    EXPECT_EQ(outcome.matchedLines, (std::set<int64_t>{9}));
    EXPECT_TRUE(outcome.rewrittenTasks.empty()) << "table rows are never tasks to re-target";
  }
}

TEST(SquashPlannerBake, cellsTakeTheFootnoteOrdinalsOfTheirReferencesInOrder) {
  struct Case {
    const char* name;
    std::vector<int64_t> lineOrdinals;
    std::vector<std::vector<int64_t>> perCell;
  };
  // The row has one reference in cell 0, none in cell 1 and two in cell 2. Ordinals are dealt out
  // from left to right: from 4, 5, 6 the first cell takes 4 and the last takes 5 and 6. When they
  // run out, each further reference gets 0, so a cell's list is as long as its number of
  // references.
  const Case cases[] = {
      {"as many ordinals as references", {4, 5, 6}, {{4}, {}, {5, 6}}},
      {"missing ordinals are sent as 0", {4}, {{4}, {}, {0, 0}}},
      {"no entry for the line", {}, {{0}, {}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHandler script;
    FootnoteOrdinalsByLine ordinals;
    // An empty list stands for a line that is absent from the map, which is a different case from
    // an entry that holds too few ordinals.
    if (!c.lineOrdinals.empty()) ordinals[0] = c.lineOrdinals;
    (void)bakeText(u"& one^ | two | three^ four^", {replacing(u"x", u"y", 5)}, script.handler(),
                   {.replacingLines = {5}, .ordinals = ordinals});
    ASSERT_EQ(script.requests->size(), 3U);
    for (std::size_t cell = 0; cell < 3; ++cell) {
      EXPECT_EQ((*script.requests)[cell].footnoteOrdinals, c.perCell[cell]) << "cell " << cell;
    }
  }
}

TEST(SquashPlannerBake, anItemRequestCarriesItsScopeAndLineOrdinals) {
  ScriptedHandler script;
  const auto document = buildDocument(u"+ task^\n, x | y");
  // The heading is set by hand and is expected back in the request's scope.
  itemOn(*document, 0).setCachedSectionHeading(u"Shop");
  const std::vector<kf::Text> lines{u"+ task^", u", x | y"};
  const std::set<int64_t> replacingLines{1};
  const Plan removal;
  const FootnoteOrdinalsByLine ordinals{{0, {3}}};
  const auto handler = script.handler();
  (void)bakeDocument({replacing(u"x", u"y", 1)}, {.replacingLines = replacingLines,
                                                  .removalPlan = removal,
                                                  .footnoteOrdinals = ordinals,
                                                  .handler = handler,
                                                  .lines = lines,
                                                  .document = *document,
                                                  .defaultTableFormat = TableFormat::kestrow});
  ASSERT_EQ(script.requests->size(), 1U);
  // The whole request is compared. Its content is the text without the "+ " prefix, and the
  // scope's line number is the item's line, not the directive's.
  EXPECT_EQ(script.requests->front(),
            (BakeRequest{
                .content = u"task^",
                .scope = {.itemType = ItemType::task, .lineNumber = 0, .sectionHeading = u"Shop"},
                .directives = {replacing(u"x", u"y", 1)},
                .projection = BakeProjection::renderedRow,
                .footnoteOrdinals = {3}}));
}

TEST(SquashPlannerBake, whatCannotBeWrittenBackIsReportedUnbaked) {
  struct Case {
    const char* name;
    kf::Text text;
    std::map<kf::Text, Resolution> script;
    std::set<int64_t> matched;
    std::set<int64_t> unbaked;
    std::size_t rewrites;
    std::function<void(const DocumentNode&)> prepare;
  };
  const Case cases[] = {
      {"handler reports the directive unbaked",
       u"+ a\n+ b",
       {{u"a", baked(u"A", {7})}, {u"b", baked(u"b", {7}, {7})}},
       {7},
       {7},
       1},
      {"changed content of an empty item",
       u"+ a",
       {{u"", baked(u"A", {7})}},
       {7},
       {7},
       0,
       [](const DocumentNode& document) { itemOn(document, 0).setContent({.rawText = u""}); }},
      {"an item past the note's last line",
       u"+ a",
       {{u"a", baked(u"A", {7})}},
       {7},
       {7},
       0,
       [](const DocumentNode& document) {
         itemOn(document, 0).setRange(document::SourceRange::wholeLine(4));
       }},
      {"a row whose cells cannot be put back",
       u"& a | b",
       {{u"a", baked(u"x | y", {7})}},
       {7},
       {7},
       0},
      {"matched without change is matched, not unbaked",
       u"+ a",
       {{u"a", baked(u"a", {7})}},
       {7},
       {},
       0},
      {"a directive without replacement is never reported",
       u"+ a",
       {{u"a", baked(u"a", {7, 8})}},
       {7},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHandler script{.byContent = c.script};
    const auto outcome =
        bakeText(c.text, {replacing(u"a", u"A", 7), {.searchTerm = u"a", .lineNumber = 8}},
                 script.handler(), {.prepare = c.prepare, .replacingLines = {7}});
    EXPECT_EQ(outcome.matchedLines, c.matched);
    EXPECT_EQ(outcome.unbakedLines, c.unbaked);
    EXPECT_EQ(outcome.lineRewrites.size(), c.rewrites);
  }
}

TEST(SquashPlannerBake, onlyTasksAreRecordedAsRewritten) {
  ScriptedHandler script{.byContent = {{u"buy milk", baked(u"buy oat milk", {3, 4})}}};
  const auto outcome = bakeText(u"+ buy milk\n* buy milk\n! buy milk", {}, script.handler(),
                                {.replacingLines = {3}});
  EXPECT_EQ(outcome.lineRewrites,
            (std::map<int64_t, kf::Text>{
                {0, u"+ buy oat milk"}, {1, u"* buy oat milk"}, {2, u"! buy oat milk"}}));
  // Three lines are rewritten and one is recorded. The record serves to adjust directives that
  // target the task, so the other two kinds of item have no place in it.
  ASSERT_EQ(outcome.rewrittenTasks.size(), 1U);
  EXPECT_EQ(outcome.rewrittenTasks.begin()->second,
            (RewrittenTask{.matchedFindLines = {3}, .bakedText = u"buy oat milk"}));
}

TEST(SquashPlannerBake, rewriteLineReplacesTheLastOccurrenceOnly) {
  struct Case {
    const char* name;
    kf::Text oldContent;
    kf::Text newContent;
    kf::Text line;
    std::optional<kf::Text> expected;
  };
  // The content stands at the end of the line, after indentation and prefix, so the last
  // occurrence is the one to replace; in "  + a a\r" the second "a" changes and the CR stays.
  // Empty content would match at any position, so it gives no result rather than a guess.
  const Case cases[] = {
      {"content twice on the line", u"a", u"b", u"  + a a\r", u"  + a b\r"},
      {"prefix and indentation kept", u"milk", u"oat milk", u"    + milk", u"    + oat milk"},
      {"case-sensitive", u"Milk", u"x", u"+ milk", std::nullopt},
      {"empty content", u"", u"x", u"+ ", std::nullopt},
      {"content not on the line", u"tea", u"x", u"+ milk", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewriteLine(c.oldContent, c.newContent, c.line), c.expected);
  }
}

// --- plan ---

TEST(SquashPlannerPlan, replacingFindsBakeEverywhereAndTheirLinesGo) {
  const kf::Text text = u"+ buy milk\r\n* milk shake\r\n, milk | oat milk\r\n, shake\r\n";
  const auto document = buildDocument(text);
  const Plan plan = planWithEngine(*document, text);
  EXPECT_EQ(plan.lineIndices, (std::set<int64_t>{2}));
  EXPECT_EQ(plan.spentFindLineIndices, (std::set<int64_t>{2}));
  EXPECT_EQ(plan.removedItemCount, 0);
  // The highlight-only find stays; untouched lines keep their CR-LF.
  EXPECT_EQ(utf8(SquashPlanner::apply(plan, text)),
            utf8(u"+ buy oat milk\r\n* oat milk shake\r\n, shake\r\n"));
}

TEST(SquashPlannerPlan, blockLinesAndTableCellsAreBakedInPlace) {
  struct Case {
    const char* name;
    kf::Text text;
    kf::Text expected;
  };
  // Only the cell's own text changes: the two spaces on each side of the pipe survive. The CSV
  // replacement contains a comma, so it is quoted; unquoted, the row would gain a third cell.
  const Case cases[] = {
      {"inner lines of a block", u"++\n  buy milk\n++\n, milk | oat milk",
       u"++\n  buy oat milk\n++"},
      {"pipe table cells keep their padding", u"&&\nmilk  |  2\n--- | ---\n&&\n, milk | oat milk",
       u"&&\noat milk  |  2\n--- | ---\n&&"},
      {"csv cells are quoted as the format needs", u"&&csv\nmilk,2\n&&\n, milk | milk, oat",
       u"&&csv\n\"milk, oat\",2\n&&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8(squash(c.text)), utf8(c.expected));
  }
}

TEST(SquashPlannerPlan, aReplacingFindThatMatchedNothingStays) {
  const kf::Text text = u"+ buy bread\n, milk | oat milk";
  // The find was never matched, so it is not spent, and with no rewrites either the plan is empty.
  const auto document = buildDocument(text);
  EXPECT_TRUE(planWithEngine(*document, text).isEmpty());
}

TEST(SquashPlannerPlan, aFindThatCannotBeBakedInOneItemIsExcludedEverywhere) {
  // The math embed displays "x" but its source cannot take the replacement.
  const kf::Text text = u"+ buy x\n+ weigh {= x} x\n, x | y\n+ buy z\n, z | w";
  const auto document = buildDocument(text);
  const Plan plan = planWithEngine(*document, text);
  EXPECT_EQ(plan.lineIndices, (std::set<int64_t>{4}));
  EXPECT_EQ(utf8(SquashPlanner::apply(plan, text)),
            utf8(u"+ buy x\n+ weigh {= x} x\n, x | y\n+ buy w"));
}

TEST(SquashPlannerPlan, exclusionPassesEndEvenWhenTheHandlerReportsUnknownLines) {
  const kf::Text text = u"+ a\n, a | b";
  const auto document = buildDocument(text);
  int calls = 0;
  const BakeHandler handler = [&calls](const BakeRequest& request) {
    ++calls;
    return Resolution{.bakedSource = request.content + u"!",
                      .matchedDirectiveLines = {1, 40},
                      .unbakedDirectiveLines = {40}};
  };
  const Plan plan = SquashPlanner::plan(*document, text, {.prefixMapping = mapping()}, handler);
  // The note has a single item, so the number of calls equals the number of passes.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(plan.lineIndices, (std::set<int64_t>{1}));
  EXPECT_EQ(plan.lineRewrites, (std::map<int64_t, kf::Text>{{0, u"+ a!"}}));
}

TEST(SquashPlannerPlan, removalsAndBakingCombine) {
  const kf::Text text = u"+ buy milk\n+ buy tea\n\n_ tea\n\n, milk | oat milk\n+ later milk";
  const auto document = buildDocument(text);
  markRemoved(*document, 1, 3);
  const Plan plan = planWithEngine(*document, text);
  EXPECT_EQ(plan.lineIndices, (std::set<int64_t>{1, 3, 5}));
  EXPECT_EQ(plan.removedItemCount, 1);
  EXPECT_EQ(plan.spentFindLineIndices, (std::set<int64_t>{5}));
  // The item below the find is out of its reach.
  EXPECT_EQ(utf8(SquashPlanner::apply(plan, text)), utf8(u"+ buy oat milk\n\n+ later milk"));
}

TEST(SquashPlannerPlan, aRemovedFindTakesNoPart) {
  const kf::Text text = u"+ buy milk\n, milk | oat milk\n_ , milk";
  const auto document = buildDocument(text);
  markRemoved(*document, 1, 2);
  const Plan plan = planWithEngine(*document, text);
  EXPECT_EQ(plan, (Plan{.lineIndices = {1, 2}, .removedItemCount = 1}));
}

TEST(SquashPlannerPlan, directivesFollowTheirRewrittenTask) {
  struct Case {
    const char* name;
    kf::Text text;
    kf::Text expected;
  };
  const Case cases[] = {
      {"completion gets the same replacement", u"+ buy milk\n, milk | oat milk\n- buy milk",
       u"+ buy oat milk\n- buy oat milk"},
      {"indented move keeps its target type and destination",
       u"+ buy milk\n, milk | oat milk\n  > + milk @ Shop",
       u"+ buy oat milk\n  > + oat milk @ Shop"},
      {"a CR-LF directive line keeps its CR", u"+ buy milk\r\n, milk | oat milk\r\n- buy milk\r\n",
       u"+ buy oat milk\r\n- buy oat milk\r\n"},
      {"no longer a word-prefix match: unchanged", u"+ buy milk\n, milk | oat milk\n- buy oat milk",
       u"+ buy oat milk\n- buy oat milk"},
      {"text without the term: unchanged", u"+ buy milk\n, milk | oat milk\n- buy mi",
       u"+ buy oat milk\n- buy mi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8(squash(c.text,
                          [](const DocumentNode& document) { resolveDirective(document, 2, 0); })),
              utf8(c.expected));
  }
}

TEST(SquashPlannerPlan, onlyDirectivesResolvedToOneRewrittenTaskAreRetargeted) {
  const kf::Text text = u"+ buy milk\n* milk\n, milk | oat milk\n- milk\n- milk";
  const auto document = buildDocument(text);
  // Line 3 names the bullet (rewritten, but no task); line 4 is ambiguous.
  resolveDirective(*document, 3, 1);
  // The only candidate is the rewritten task itself, and still an ambiguous reference does not
  // count as resolved to it.
  ItemNode& ambiguous = itemOn(*document, 4);
  auto references = ambiguous.references();
  ASSERT_TRUE(document::setPrimaryTarget(
      references, {NodeRef::Resolution::Ambiguous{{itemOn(*document, 0).id()}}}));
  ambiguous.setReferences(references);
  // Both "- milk" lines keep their text, while the task and the bullet are baked.
  EXPECT_EQ(SquashPlanner::apply(planWithEngine(*document, text), text),
            u"+ buy oat milk\n* oat milk\n- milk\n- milk");
}

TEST(SquashPlannerPlan, aDeletedDirectiveIsNotRetargeted) {
  const kf::Text text = u"+ buy milk\n, milk | oat milk\n- milk\n_ - milk";
  const auto document = buildDocument(text);
  resolveDirective(*document, 2, 0);
  markRemoved(*document, 2, 3);
  const Plan plan = planWithEngine(*document, text);
  EXPECT_EQ(plan.lineIndices, (std::set<int64_t>{1, 2, 3}));
  EXPECT_EQ(plan.lineRewrites, (std::map<int64_t, kf::Text>{{0, u"+ buy oat milk"}}));
}

TEST(SquashPlannerPlan, aLocationClauseCanBeTheSearchTerm) {
  // "a @ b" occurs in the task, so the clause belongs to the term.
  EXPECT_EQ(squash(u"+ mail a @ b\n, a @ b | c"), u"+ mail c");
  // Gives the two items the sections they stand under, because the find's location is checked
  // against the heading kept on each item.
  const auto headings = [](const DocumentNode& document) {
    itemOn(document, 1).setCachedSectionHeading(u"Shop");
    itemOn(document, 3).setCachedSectionHeading(u"Other");
  };
  // Here the clause does not occur in the items' text and acts as a location: the item under
  // "Other" keeps "milk". The find is still spent, as that item is outside its scope.
  EXPECT_EQ(squash(u"# Shop\n+ buy milk\n# Other\n+ milk\n, milk | oat milk @ Shop", headings),
            u"# Shop\n+ buy oat milk\n# Other\n+ milk");
}

TEST(SquashPlannerPlan, directiveStillMatchesComparesFoldedDisplayWords) {
  struct Case {
    const char* name;
    kf::Text directive;
    kf::Text task;
    bool inlineFormattingDisabled;
    bool expected;
  };
  // Each directive word must be the prefix of a task word that comes after the one matched before
  // it. So "milk buy" fails on order, and "oat oat milk" fails because the second "oat" finds no
  // further word to match. With formatting off the asterisks count as text, so "**buy**" no longer
  // equals "buy".
  const Case cases[] = {
      {"ordered prefixes", u"buy oat", u"Buy Oat milk", false, true},
      {"out of order", u"milk buy", u"buy milk", false, false},
      {"a word twice", u"oat oat milk", u"buy oat milk", false, false},
      {"markers removed", u"**buy** milk", u"buy *milk*", false, true},
      {"markers kept when formatting is off", u"**buy** milk", u"buy milk", true, false},
      {"diacritics folded", u"creme", u"Crème brûlée", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(directiveStillMatches(c.directive, c.task, c.inlineFormattingDisabled), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::resolution::SquashPlanner
