#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentNode.h"
#include "core/resolution/incremental/IncrementalSeeds.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "core/resolution/values/LineChunkedMap.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using document::NodeID;
using Ref = CoreResolution<NodeID>;

const NodeID a{1}, b{2}, c{3}, d{4}, t1{11}, t2{12};

TEST(ResolvePipeline, changedResolutionIDsComparesStatusesAndBothReferencesBothWays) {
  DocumentResult prior;
  prior.statuses[a] = {.isCompleted = true, .completedByLine = 4};
  prior.statuses[b] = {.isIgnored = true};
  prior.primaryRefs[c] = Ref::ambiguous({t1, t2});
  prior.destRefs[d] = Ref::resolved(t1);

  DocumentResult current = prior;
  EXPECT_TRUE(changedResolutionIDs(prior, current).empty());

  current.statuses[a].completedByLine = 5;            // changed
  current.statuses.erase(b);                          // dropped
  current.primaryRefs[c] = Ref::ambiguous({t2, t1});  // the same targets in another order
  current.destRefs[t2] = Ref::orphan();               // added
  current.wordsToCache[t1] = {u"milk"};
  current.actionLineStates[9] = ActionLineState::matched;  // not compared
  EXPECT_EQ(changedResolutionIDs(prior, current), (DocumentIDSet{a, b, c, t2, t1}));
}

TEST(ResolvePipeline, theApplyScopeNamesWhatTheRunCanHaveChanged) {
  const LineChunkedMap<NodeID> dirIdByLine{{7, d}};
  const DocumentIDSet changed{b};

  // A full run has nothing to compare with: every item is written.
  EXPECT_EQ(computeApplyScope({}, dirIdByLine, nullptr, nullptr, nullptr), std::nullopt);

  // A convergence run names its items; the changed items and those words were computed for join.
  DocumentResult convergence;
  convergence.convergenceClearedKeys = DocumentIDSet{};
  convergence.convergenceApplyScopeIDs = DocumentIDSet{a};
  convergence.wordsToCache[c] = {u"milk"};
  EXPECT_EQ(computeApplyScope(convergence, dirIdByLine, nullptr, nullptr, &changed),
            (DocumentIDSet{a, b, c}));

  // A complete convergence result can have resolved again directives its lines do not name
  // (a move wound back below an edit): it is compared with its prior instead.
  DocumentResult before;
  before.primaryRefs[t2] = Ref::orphan();
  DocumentResult complete = before;
  complete.convergenceApplyScopeIDs = DocumentIDSet{a};
  complete.convergenceAffectedLines = std::set<int64_t>{7};
  complete.primaryRefs[t2] = Ref::resolved(t1);
  EXPECT_EQ(computeApplyScope(complete, dirIdByLine, &before, nullptr, &changed),
            (DocumentIDSet{b, t2}));

  // A segment run equal to its seed: only the changed items and the words.
  DocumentResult seed;
  seed.statuses[t1] = {.isCompleted = true};
  DocumentResult segment = seed;
  segment.directiveWordsToCache[d] = {u"buy"};
  EXPECT_EQ(computeApplyScope(segment, dirIdByLine, nullptr, &seed, &changed),
            (DocumentIDSet{b, d}));

  // Affected line 7 holds directive d, which moved from task t1 to task t2.
  DocumentResult prior;
  prior.primaryRefs[d] = Ref::resolved(t1);
  DocumentResult affected;
  affected.convergenceClearedKeys = DocumentIDSet{};
  affected.convergenceAffectedLines = std::set<int64_t>{7, 8};
  affected.primaryRefs[d] = Ref::resolved(t2);
  EXPECT_EQ(computeApplyScope(affected, dirIdByLine, &prior, nullptr, nullptr),
            (DocumentIDSet{d, t1, t2}));
}

// A segment run over lines 10-20 (barrier on 10, closing rule on 20) of a note with entries on
// lines 5 (a, above), 12 (b, a completion inside), 15 (t1, a task inside), 20 (c, the rule) and
// 25 (t2, a task below). The kept records of the prior must name exactly what a comparison with
// the whole prior names.
TEST(ResolvePipeline, theSegmentsKeptRecordsNameWhatAWholeComparisonNames) {
  const auto entryOn = [](NodeID id, int64_t line) {
    DocumentEntry entry;
    entry.id = id;
    entry.line = line;
    return entry;
  };
  const std::vector<DocumentEntry> entries{entryOn(a, 5), entryOn(b, 12), entryOn(t1, 15),
                                           entryOn(c, 20), entryOn(t2, 25)};
  const ResolutionCore::IncrementalSegment segment{.lowerBarrier = 10, .upperRule = 20};
  DocumentResult prior;
  prior.statuses[b] = {.isIgnored = true};
  prior.statuses[t1] = {.isCompleted = true, .completedByLine = 12};
  prior.statuses[t2] = {.isRemoved = true, .removedByLine = 30};
  prior.statuses[d] = {.isCompleted = true, .completedByLine = 14};  // an item of no entry
  prior.primaryRefs[b] = Ref::resolved(t1);
  prior.destRefs[d] = Ref::orphan();

  struct Case {
    const char* name;
    void (*change)(DocumentResult&);
  };
  const Case cases[] = {
      {"nothing changed", [](DocumentResult&) {}},
      {"an inside target no longer completed", [](DocumentResult& r) { r.statuses.erase(t1); }},
      {"an inside verdict changed", [](DocumentResult& r) { r.primaryRefs[b] = Ref::orphan(); }},
      {"an inside directive gained a destination",
       [](DocumentResult& r) { r.destRefs[b] = Ref::resolved(t2); }},
      {"an item above stamped from inside",
       [](DocumentResult& r) { r.statuses[a] = {.isCompleted = true, .completedByLine = 12}; }},
      {"an item below stamped from inside",
       [](DocumentResult& r) { r.statuses[t2].completedByLine = 15; }},
      {"an item stamped from inside no longer is",
       [](DocumentResult& r) { r.statuses[t1].completedByLine = 3; }},
      {"an item no entry holds, stamped from inside before, no longer is",
       [](DocumentResult& r) { r.statuses.erase(d); }},
      {"the closing rule's record changed",
       [](DocumentResult& r) { r.statuses[c] = {.isIgnored = true}; }},
      {"words computed for an item below",
       [](DocumentResult& r) { r.wordsToCache[t2] = {u"milk"}; }},
  };
  const SegmentPriorRecords records = segmentPriorRecords(prior, segment, entries);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    DocumentResult current = prior;
    test.change(current);
    EXPECT_EQ(changedSegmentIDs(records, current), changedResolutionIDs(prior, current));
  }
}

// An entry of the given identity, line and type, the rest left empty.
DocumentEntry pipelineEntryOn(NodeID id, int64_t line, markup::ItemType type) {
  DocumentEntry entry;
  entry.id = id;
  entry.line = line;
  entry.type = type;
  return entry;
}

// With the changed items known, the kept records read references only for the directives: a
// content entry holds none, and one that stopped being a directive is among the changed items,
// which join the apply scope whatever the records say. Segment 10-20 holds a move (b, line 12),
// a task (t1, 15), a paragraph that was a completion until this edit (t2, 16, changed) and a
// write-to (d, 18).
TEST(ResolvePipeline, theSegmentsKeptRecordsReadReferencesOfDirectivesAndChangedItems) {
  using markup::ItemType;
  const std::vector<DocumentEntry> entries{
      pipelineEntryOn(a, 5, ItemType::task),     pipelineEntryOn(b, 12, ItemType::move),
      pipelineEntryOn(t1, 15, ItemType::task),   pipelineEntryOn(t2, 16, ItemType::plainText),
      pipelineEntryOn(d, 18, ItemType::writeTo), pipelineEntryOn(c, 20, ItemType::horizontalRule)};
  const ResolutionCore::IncrementalSegment segment{.lowerBarrier = 10, .upperRule = 20};
  const DocumentIDSet changed{t2};
  DocumentResult prior;
  prior.statuses[t1] = {.isCompleted = true, .completedByLine = 16};
  prior.primaryRefs[b] = Ref::resolved(t1);
  prior.primaryRefs[t2] = Ref::resolved(t1);
  prior.destRefs[d] = Ref::orphan();

  struct Case {
    const char* name;
    void (*change)(DocumentResult&);
  };
  const Case cases[] = {
      {"nothing changed", [](DocumentResult&) {}},
      {"the move's verdict changed", [](DocumentResult& r) { r.primaryRefs[b] = Ref::orphan(); }},
      {"the move gained a destination",
       [](DocumentResult& r) { r.destRefs[b] = Ref::resolved(a); }},
      {"the write-to's destination found",
       [](DocumentResult& r) { r.destRefs[d] = Ref::resolved(a); }},
      {"the write-to's destination dropped", [](DocumentResult& r) { r.destRefs.erase(d); }},
      {"the former completion's verdict dropped, its target no longer completed",
       [](DocumentResult& r) {
         r.primaryRefs.erase(t2);
         r.statuses.erase(t1);
       }},
  };
  const SegmentPriorRecords records =
      segmentPriorRecords(prior, segment, entries, nullptr, &changed);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    DocumentResult current = prior;
    test.change(current);
    DocumentIDSet kept = changedSegmentIDs(records, current);
    DocumentIDSet whole = changedResolutionIDs(prior, current);
    kept.insert(changed.begin(), changed.end());
    whole.insert(changed.begin(), changed.end());
    EXPECT_EQ(kept, whole);
  }
}

// A seed made from a handed-over result with the changed items known takes back what the seed
// made from a copy takes back: the content entries' references are not looked for, but those of
// an entry that stopped being a directive (t2, changed) are.
TEST(ResolvePipeline, aHandedOverSeedWithTheChangedItemsTakesBackWhatACopiedSeedDoes) {
  using markup::ItemType;
  const std::vector<DocumentEntry> entries{pipelineEntryOn(a, 5, ItemType::task),
                                           pipelineEntryOn(b, 12, ItemType::move),
                                           pipelineEntryOn(t1, 15, ItemType::task),
                                           pipelineEntryOn(t2, 16, ItemType::plainText),
                                           pipelineEntryOn(d, 18, ItemType::writeTo),
                                           pipelineEntryOn(c, 20, ItemType::horizontalRule),
                                           pipelineEntryOn(NodeID{21}, 25, ItemType::completion)};
  const ResolutionCore::IncrementalSegment segment{.lowerBarrier = 10, .upperRule = 20};
  DocumentResult prior;
  prior.statuses[a] = {.isCompleted = true, .completedByLine = 25};
  prior.statuses[t1] = {.isCompleted = true, .completedByLine = 16};
  prior.statuses[b] = {.isCompleted = true};
  prior.sectionOverrides[t1] = {.heading = u"Later", .line = 2};
  prior.primaryRefs[b] = Ref::resolved(t1);
  prior.primaryRefs[t2] = Ref::resolved(t1);
  prior.primaryRefs[NodeID{21}] = Ref::resolved(a);
  prior.destRefs[t2] = Ref::orphan();
  prior.destRefs[d] = Ref::orphan();
  prior.writeToResolutions[t2] = {.matched = true};
  prior.writeToResolutions[d] = {.matched = false};
  prior.moveMatches[12] = {.matchedLine = 15};
  prior.actionLineStates[16] = ActionLineState::matched;
  prior.actionLineStates[25] = ActionLineState::matched;
  prior.completionResults[16] = true;
  prior.editEvents = {{.triggerLine = 12, .primaryLine = 15},
                      {.triggerLine = 25, .primaryLine = 5}};

  const DocumentResult copied = ResolutionCore::segmentSeed(prior, segment, entries);
  EXPECT_FALSE(copied.primaryRefs.contains(t2)) << "the fixture takes back the former directive";
  const std::vector<DocumentIDSet> changedSets = {{t2}, {t2, t1}, {t2, b, d}};
  for (const DocumentIDSet& changed : changedSets) {
    SCOPED_TRACE(changed.size());
    DocumentResult handedOver = prior;
    EXPECT_EQ(ResolutionCore::segmentSeed(std::move(handedOver), segment, entries, &changed),
              copied);
  }
}

TEST(ResolvePipeline, mergingAConvergenceResultReplacesOnlyWhatItDecidedAgain) {
  DocumentResult full;
  full.statuses = {{a, {.isCompleted = true}}, {t1, {.isCompleted = true}}, {t2, {}}};
  full.actionLineStates = {{12, ActionLineState::matched}, {20, ActionLineState::matched}};
  full.clauseAsPayloadLines = {12, 20};
  full.editEvents = {{.triggerLine = 5, .primaryLine = 1},
                     {.triggerLine = 12, .primaryLine = 2},
                     {.triggerLine = 40, .primaryLine = 3}};
  full.primaryRefs[d] = Ref::resolved(t1);
  full.wordsToCache[a] = {u"old"};

  DocumentResult partial;
  partial.convergenceClearedKeys = DocumentIDSet{t1};
  partial.convergenceAffectedLines = std::set<int64_t>{12};
  partial.statuses[t2] = {.isCompleted = true, .completedByLine = 12};
  partial.actionLineStates[12] = ActionLineState::matched;
  partial.editEvents = {{.triggerLine = 12, .primaryLine = 30}};
  partial.primaryRefs[d] = Ref::resolved(t2);
  partial.wordsToCache[b] = {u"new"};

  const DocumentResult merged = ResolutionCore::mergeConvergence(full, partial);
  EXPECT_EQ(merged.statuses,
            (DocumentResult::Statuses{{a, {.isCompleted = true}},
                                      {t2, {.isCompleted = true, .completedByLine = 12}}}));
  // Line 12 was decided again without its clause: it leaves the clause lines.
  EXPECT_EQ(merged.clauseAsPayloadLines, std::set<int64_t>{20});
  EXPECT_EQ(merged.editEvents,
            (std::vector<ResolverEditEvent>{{.triggerLine = 5, .primaryLine = 1},
                                            {.triggerLine = 12, .primaryLine = 30},
                                            {.triggerLine = 40, .primaryLine = 3}}));
  EXPECT_EQ(merged.primaryRefs.at(d), Ref::resolved(t2));
  EXPECT_EQ(merged.wordsToCache, partial.wordsToCache);
  EXPECT_EQ(merged.convergenceClearedKeys, partial.convergenceClearedKeys);
}

// Wherever the run's words lie, every list reaches its entry and no other entry changes: the
// positions and the segment only say where to look first.
TEST(ResolvePipeline, refreshingCachedWordsReachesEveryListWhereverTheLooksStart) {
  // Entries on lines 0, 10, .., 50 with ids 1..6.
  std::vector<DocumentEntry> entries;
  for (uint64_t i = 0; i < 6; ++i) {
    entries.push_back({.id = NodeID{i + 1}, .line = entryLine(10 * static_cast<int64_t>(i))});
  }
  entries[4].cachedWords = markup::SharedWordList{u"kept"};
  const ResolutionCore::IncrementalSegment lines10To30{.lowerBarrier = 0, .upperRule = 30};
  struct Case {
    const char* name;
    std::vector<NodeID> words;
    std::vector<NodeID> directiveWords;
    std::vector<std::size_t> positions;
    const ResolutionCore::IncrementalSegment* segment = nullptr;
  };
  const std::vector<Case> cases = {
      {.name = "the one list on the changed entry", .words = {NodeID{3}}, .positions = {2}},
      {.name = "both kinds on the changed entry",
       .words = {NodeID{3}},
       .directiveWords = {NodeID{3}},
       .positions = {2}},
      {.name = "a list beside the changed entry's",
       .words = {NodeID{3}, NodeID{6}},
       .positions = {2}},
      {.name = "a changed entry named twice does not count for a list elsewhere",
       .words = {NodeID{2}},
       .directiveWords = {NodeID{3}},
       .positions = {1, 1}},
      {.name = "a changed entry without a list", .words = {NodeID{1}}, .positions = {5}},
      {.name = "a position past the entries", .words = {NodeID{2}}, .positions = {9}},
      {.name = "a list past the segment",
       .words = {NodeID{2}, NodeID{6}},
       .positions = {1},
       .segment = &lines10To30},
      {.name = "lists in the segment only",
       .words = {NodeID{2}, NodeID{4}},
       .segment = &lines10To30},
      {.name = "a list replacing one kept on its entry", .words = {NodeID{5}}, .positions = {4}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    DocumentWords words;
    for (const NodeID id : test.words) words[id] = markup::SharedWordList{u"milk"};
    DocumentDirectiveWords directiveWords;
    for (const NodeID id : test.directiveWords) directiveWords[id] = {u"bread"};
    std::vector<DocumentEntry> expected = entries;
    for (DocumentEntry& entry : expected) {
      if (words.contains(entry.id)) entry.cachedWords = words.at(entry.id);
      if (directiveWords.contains(entry.id)) {
        entry.setCachedDirectiveWords(directiveWords.at(entry.id));
      }
    }
    EXPECT_EQ(refreshCachedWords(entries, words, directiveWords, test.segment, test.positions),
              expected);
  }
}

}  // namespace
}  // namespace kestrow::resolution
