/*
 * Calls the helpers of a run directly on hand-built entries, without going through `resolve`. They
 * find tasks, rules, headings and entries by line, take back a directive's verdict, read a status
 * across two runs and test a location clause. The entry lists are in ascending line order. Some
 * helpers keep state between calls, such as the heading list in its box or the task positions, so
 * those tests ask one object several times. The two retraction tests start from the same
 * `priorRun`.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/DirectiveLocation.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/run/RunHelpers.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;
using Entry = ResolutionEntry<int>;
using Result = ResolutionResult<int>;

// Id and line are separate arguments so that a test can make them differ and catch a lookup that
// confuses the two. The default text serves tests in which the content plays no part.
Entry entry(int id, int64_t line, ItemType type, kf::Text content = u"x") {
  return {.id = id, .line = entryLine(line), .type = type, .content = std::move(content)};
}

// Tasks on lines 2, 5, 9, 14 and 20 (ids 102...), a bullet between them, and the stretch of the
// pool's positions 1 to 3 (lines 5 to 14). Each row asks after the rows before it: hits in line
// order, one out of order, and those whose line holds another task, no task, or a task past
// the stretch, which are not found.
TEST(TaskHitPositions, findsEachHitOnItsLineInsideTheStretchConfirmedByIdentity) {
  std::vector<Entry> entries;
  std::vector<Candidate> tasks;
  for (const int64_t line : {2, 5, 7, 9, 14, 20}) {
    const ItemType type = line == 7 ? ItemType::bullet : ItemType::task;
    if (type == ItemType::task) tasks.push_back({.entryIndex = std::ssize(entries)});
    entries.push_back(entry(static_cast<int>(100 + line), line, type));
  }
  detail::TaskHitPositions<int> positions(tasks, 1, 4, entries);
  struct Case {
    int id;
    int64_t line;
    std::optional<std::size_t> position;
  };
  const Case cases[] = {
      {.id = 105, .line = 5, .position = 1},
      {.id = 114, .line = 14, .position = 3},
      {.id = 109, .line = 9, .position = 2},
      {.id = 105, .line = 5, .position = 1},
      {.id = 114, .line = 9, .position = std::nullopt},
      {.id = 107, .line = 7, .position = std::nullopt},
      {.id = 102, .line = 2, .position = std::nullopt},
      {.id = 120, .line = 20, .position = std::nullopt},
      {.id = 114, .line = 14, .position = 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " on line " << c.line);
    EXPECT_EQ(positions.find(c.id, c.line), c.position);
  }
}

// Hits spread over a long stretch at several spacings (neighbours, and far enough apart that a
// search leaves the tasks next to the one before): each is found where it stands, and the one
// past the stretch is not.
TEST(TaskHitPositions, findsHitsSpreadAtAnySpacingAcrossALongStretch) {
  std::vector<Entry> entries;
  std::vector<Candidate> tasks;
  for (int64_t k = 0; k < 200; ++k) {
    // Every entry is a task, so position, entry index and id are all k, while the line is 3k. A
    // search that took a line for a position would go wrong from the second task on.
    tasks.push_back({.entryIndex = k});
    entries.push_back(entry(static_cast<int>(k), 3 * k, ItemType::task));
  }
  // A spacing of 179 goes from the first position of the stretch, 10, straight to the last, 189.
  // Spacing 60 visits 10, 70 and 130.
  std::vector<std::size_t> spacings = {60, 100, 179};
  for (std::size_t spacing = 1; spacing <= 40; ++spacing) spacings.push_back(spacing);
  for (const std::size_t spacing : spacings) {
    SCOPED_TRACE(spacing);
    // A fresh object for each spacing, so that no search profits from where the previous spacing
    // ended.
    detail::TaskHitPositions<int> positions(tasks, 10, 190, entries);
    for (std::size_t at = 10; at < 190; at += spacing) {
      EXPECT_EQ(positions.find(static_cast<int>(at), 3 * static_cast<int64_t>(at)), at);
    }
    // At spacings 1 and 179 the loop has just found 189, so this asks for the same hit twice in a
    // row; at the others it is a further step ahead.
    EXPECT_EQ(positions.find(189, 3 * 189), std::optional<std::size_t>(189));
    EXPECT_EQ(positions.find(190, 3 * 190), std::nullopt);
  }
}

TEST(ResolutionCore, ruleLineAboveIsTheNearestRuleStrictlyAbove) {
  const std::vector<int64_t> rules{3, 10, 20};
  struct Case {
    int64_t line;
    int64_t expected;
  };
  for (const auto& c : {Case{10, 3}, Case{11, 10}, Case{3, -1}, Case{25, 20}, Case{0, -1},
                        Case{4, 3}, Case{20, 10}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ruleLineAbove(c.line, rules), c.expected);
  }
  EXPECT_EQ(ruleLineAbove(5, {}), -1);
}

TEST(ResolutionCore, sectionHeadingAboveIgnoresRulesAndIncludesTheHeadingsOwnLine) {
  const std::vector<Entry> entries{
      entry(1, 1, ItemType::heading, u"Groceries"), entry(2, 2, ItemType::task),
      entry(5, 5, ItemType::horizontalRule),        entry(6, 6, ItemType::task),
      entry(8, 8, ItemType::heading, u"Errands"),   entry(9, 9, ItemType::task)};
  // One box serves all the rows: the first lookup fills its list and the later ones read it, in no
  // particular line order.
  HeadingListBox box;
  struct Case {
    int64_t line;
    std::optional<kf::Text> heading;
  };
  for (const auto& c : {Case{6, u"Groceries"}, Case{8, u"Errands"}, Case{0, std::nullopt},
                        Case{1, u"Groceries"}, Case{7, u"Groceries"}, Case{40, u"Errands"}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(sectionHeadingAbove(c.line, box, entries), c.heading);
  }
}

TEST(ResolutionCore, sectionHeadingListIsBuiltOncePerBox) {
  std::vector<Entry> entries{entry(1, 1, ItemType::heading, u"Old")};
  HeadingListBox box;
  const HeadingAbove headingAbove = makeHeadingAbove(box, entries);
  EXPECT_EQ(headingAbove(2), u"Old");
  ASSERT_TRUE(box.headings && box.headings->size() == 1);
  // The list shares the heading's text with the entry instead of holding a second copy. Giving the
  // entry a new text afterwards must still leave the list's own text unchanged.
  EXPECT_TRUE(box.headings->front().text.sharesWith(entries[0].content));
  // The list reflects the entries the run started with.
  entries[0].content = u"New";
  EXPECT_EQ(headingAbove(2), u"Old");

  // A note without headings stores an empty list, which answers nothing without a rebuild.
  const std::vector<Entry> plain{entry(1, 1, ItemType::task)};
  HeadingListBox emptyBox;
  EXPECT_EQ(sectionHeadingAbove(4, emptyBox, plain), std::nullopt);
  // A present but empty list means "built, no headings", while an unset one means "not built yet".
  // If the two were confused, a note without headings would be scanned again on every lookup.
  ASSERT_TRUE(emptyBox.headings.has_value());
  EXPECT_TRUE(emptyBox.headings->empty());
}

TEST(ResolutionCore, entryAtLinePrefersTheReplacedEntryOnItsLine) {
  const std::vector<Entry> entries{entry(1, 1, ItemType::task, u"old"), entry(2, 4, ItemType::task),
                                   entry(3, 9, ItemType::task)};
  // The edit carries the position it replaces and the new entry, and is not written into
  // `entries`. Its line is the same as the old entry's, so the line order is unaffected.
  const std::optional<SpineEdit<int>> edit =
      SpineEdit<int>{.position = 0, .entry = entry(7, 1, ItemType::task, u"new")};
  ASSERT_NE(entryAtLine(1, edit, entries), nullptr);
  EXPECT_EQ(entryAtLine(1, edit, entries)->content, u"new");
  // Without the edit the lookup reads the list as it stands, which still holds the old entry.
  EXPECT_EQ(entryAtLine(1, entries)->content, u"old");
  EXPECT_EQ(entryAtLine(9, edit, entries)->id, 3);
  // These lines lie before the first entry, in the two gaps and after the last one, so a search
  // that returned the nearest entry would fail.
  for (int64_t missing : {0, 2, 5, 10}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(entryAtLine(missing, edit, entries), nullptr);
  }
  // The id type is spelled out because empty braces give the compiler nothing to deduce it from.
  EXPECT_EQ(entryAtLine<int>(1, {}), nullptr);
}

// A previous run: directive 10 (line 10) completed task 1; directive 11 (line 11) was ambiguous.
Result priorRun() {
  Result prior;
  stampCompleted<int>(1, 10, prior.statuses);
  stampRemoved<int>(1, 12, prior.statuses);  // another directive's flag on the same task
  prior.statuses[10].isIgnored = true;
  prior.primaryRefs[10] = CoreResolution<int>::resolved(1);
  // An ambiguous reference lists its candidates, 1 and 2, but has no resolved target, so taking it
  // back has no task to reopen.
  prior.primaryRefs[11] = CoreResolution<int>::ambiguous({1, 2});
  recordActionLineState(ActionLineState::matched, 10, true, prior);
  recordActionLineState(ActionLineState::ambiguous, 11, false, prior);
  return prior;
}

TEST(ResolutionCore, retractDirectiveDropsTheWholeStatusOfThePreviousTarget) {
  const Result prior = priorRun();
  Result result = prior;
  // The target is looked up in `prior` while the changes go into `result`, which starts here as a
  // full copy of it.
  retractDirective(10, 10, prior, RetractMode::removeVerdict, result);
  EXPECT_FALSE(result.statuses.contains(1));  // the removal's flag goes too
  EXPECT_FALSE(result.statuses.contains(10));
  EXPECT_FALSE(result.primaryRefs.contains(10));
  EXPECT_FALSE(result.actionLineStates.contains(10));
  EXPECT_FALSE(result.completionResults.contains(10));
  EXPECT_FALSE(result.clauseAsPayloadLines.contains(10));
  EXPECT_TRUE(result.actionLineStates.contains(11));

  // An ambiguous directive has no target to reopen, but its own records go.
  Result second = prior;
  retractDirective(11, 11, prior, RetractMode::removeVerdict, second);
  EXPECT_TRUE(second.statuses.contains(1));
  EXPECT_FALSE(second.actionLineStates.contains(11));
  EXPECT_FALSE(second.primaryRefs.contains(11));
}

TEST(ResolutionCore, retractDirectiveInOverlayFormOnlyMarksTheResolvedTargetCleared) {
  const Result prior = priorRun();
  Result overlay;
  // An engaged but empty set puts the result in overlay form; the rest of it stays blank.
  overlay.convergenceClearedKeys.emplace();
  retractDirective(11, 11, prior, RetractMode::onlyMarkCleared, overlay);
  // The whole result is compared, so an ambiguous directive must leave no trace at all, not even
  // its candidates in the cleared set.
  EXPECT_EQ(overlay, (Result{.convergenceClearedKeys = std::unordered_set<int>{}}));
  retractDirective(10, 10, prior, RetractMode::onlyMarkCleared, overlay);
  // The task's id is recorded, not the directive's. The prior's status for it is not copied into
  // the overlay.
  EXPECT_EQ(overlay.convergenceClearedKeys, (std::unordered_set<int>{1}));

  // Without a cleared set there is nothing to record into.
  Result bare;
  retractDirective(10, 10, prior, RetractMode::onlyMarkCleared, bare);
  EXPECT_EQ(bare, Result{});
}

TEST(ResolutionCore, effectiveStatusReadsThisRunThenTheReopenedThenThePreviousRun) {
  const Result::Statuses prior{{1, {.isCompleted = true, .completedByLine = 10}},
                               {2, {.isCompleted = true, .completedByLine = 11}},
                               {3, {.isRemoved = true, .removedByLine = 12}}};
  const Result::Statuses current{{3, {.isIgnored = true}}};
  const std::unordered_set<int> reopened{2, 3};
  struct Case {
    int id;
    NodeStatus expected;
  };
  const Case cases[] = {
      {1, {.isCompleted = true, .completedByLine = 10}},  // untouched: the previous run's
      {2, {}},                                            // its directive is re-resolved: open
      {3, {.isIgnored = true}},                           // this run's status wins
      {4, {}},                                            // never seen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(effectiveStatus(c.id, current, &reopened, &prior), c.expected);
  }
  // Both pointers may be null, as when there is no previous run. An id without a status in this
  // run then reads as a default status, even though the prior above has one for it.
  EXPECT_EQ(effectiveStatus<int>(1, current, nullptr, nullptr), NodeStatus{});
}

TEST(ResolutionCore, locationAdmitsByBlockForATypedBlockClauseElseByHeading) {
  const HeadingAbove headingAbove = [](int64_t line) -> std::optional<kf::Text> {
    if (line < 5) return std::nullopt;
    return kf::Text(u"Weekly Groceries");
  };
  Entry inBlock = entry(1, 7, ItemType::task);
  inBlock.setBlockName(u"Morning Routine");
  const Entry loose = entry(2, 8, ItemType::task);
  const Entry early = entry(3, 2, ItemType::task);
  const auto location = [](std::optional<kf::Text> heading, std::optional<kf::Text> block,
                           std::optional<ItemType> type, kf::Text raw) {
    return std::optional<markup::DirectiveLocation>(markup::DirectiveLocation{
        .heading = heading, .blockName = block, .type = type, .rawText = raw});
  };
  struct Case {
    const char* name;
    std::optional<markup::DirectiveLocation> location;
    // A reference, so the entries have to outlive the table; they are locals of this test declared
    // before it.
    const Entry& entry;
    bool admitted;
  };
  // Heading text matches the start of any word, so "GROCER" fits "Weekly Groceries". A block
  // clause needs both the block's name and the entry's type: "morning" with the bullet type
  // refuses a task of that very block. A type without a block name does not restrict anything by
  // itself; the raw text is then read as a heading. Without a clause even the entry with no
  // heading is admitted.
  const Case cases[] = {
      {"no clause", std::nullopt, early, true},
      {"heading, any case", location(u"GROCER", {}, {}, u"GROCER"), loose, true},
      {"heading elsewhere", location(u"Errands", {}, {}, u"Errands"), loose, false},
      {"no heading above", location(u"Groceries", {}, {}, u"Groceries"), early, false},
      {"raw text stands in", location({}, {}, {}, u"weekly"), loose, true},
      {"typed block", location({}, u"morning", ItemType::task, u"- morning"), inBlock, true},
      {"typed block, other type", location({}, u"morning", ItemType::bullet, u"* morning"), inBlock,
       false},
      {"typed block, outside", location({}, u"morning", ItemType::task, u"- morning"), loose,
       false},
      {"type alone reads the heading", location({}, {}, ItemType::task, u"weekly"), loose, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(locationAdmits(c.location, c.entry, headingAbove), c.admitted);
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
