/*
 * Takes small notes through the off-main resolve: a document is prepared into an input, the run
 * computes a result from that input, and the finish writes the result onto the document and
 * returns the state for the next resolve. The finish needs the result and the tree it was prepared
 * from, and an incremental run also needs the prior state twice, when preparing and when
 * finishing. Results are checked against a second way of reaching them, such as a plain resolve of
 * the same tree.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentNode.h"
#include "core/resolution/incremental/IncrementalSeeds.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using document::NodeID;

// A long note, so that matching passes the cancellation probe several times.
kf::Text longNote() {
  kf::Text note;
  // The 600 tasks and 10 completions make 610 lines, more than two strides of 256. The completions
  // name tasks 0, 7, .. 63, so each of them has a task to find.
  for (int k = 0; k < 600; ++k) note += u"+ task " + kf::toUtf16(std::to_string(k)) + u"\n";
  for (int k = 0; k < 10; ++k) note += u"- task " + kf::toUtf16(std::to_string(k * 7)) + u"\n";
  return note;
}

OffMainResolveInput fullInputOf(const document::DocumentNode& document) {
  // Without a prior there is nothing to build on, so the run covers the whole note.
  return prepareOffMainInput(document, {}, std::nullopt);
}

TEST(ResolvePipeline, aRunCancelledWhileMatchingAnswersNothing) {
  const auto document = document::testing::build(longNote());
  const OffMainResolveInput input = fullInputOf(*document);

  int asked = 0;
  std::vector<ResolvePhase> phases;
  const auto timer = [&](double, ResolvePhase phase) { phases.push_back(phase); };
  // The count rises before it is compared, so the first ask answers false and the second and later
  // ones true: once cancelled, the run stays cancelled.
  const auto cancelledOnSecondAsk = [&] { return ++asked >= 2; };
  EXPECT_FALSE(resolveOffMain(input, cancelledOnSecondAsk, timer));
  // Asked every 256 entries: the second ask is the one that stops matching, and the answer
  // after the core is the third.
  EXPECT_EQ(asked, 3);
  // The interrupted matching reports no coreMatch, while the core around it still reports its
  // time.
  EXPECT_EQ(phases,
            (std::vector{ResolvePhase::maintain, ResolvePhase::coreSetup, ResolvePhase::core}));

  // The timer appends to the same vector, so the cancelled run's three phases would otherwise
  // stand before the five expected here.
  phases.clear();
  const auto result = resolveOffMain(
      input, [] { return false; }, timer);
  ASSERT_TRUE(result);
  EXPECT_EQ(phases,
            (std::vector{ResolvePhase::maintain, ResolvePhase::coreSetup, ResolvePhase::coreMatch,
                         ResolvePhase::core, ResolvePhase::scope}));
  EXPECT_EQ(result->result, runPipeline(input).result);
  // A full run has no earlier result to compare with, so it names no scope, although the scope
  // phase is still timed.
  EXPECT_FALSE(result->applyScope);
  EXPECT_FALSE(result->convergenceFired);
}

TEST(ResolvePipeline, anEmptyNoteGivesTheFindClauseLinesAndNothingElse) {
  OffMainResolveInput input;
  // The clause lines are handed in with the input, so they must come through even when there are
  // no entries to resolve.
  input.findClauseAsPayloadLines = {3, 8};
  const OffMainResolveResult run = runPipeline(input);
  EXPECT_EQ(run.result.clauseAsPayloadLines, (std::set<int64_t>{3, 8}));
  EXPECT_TRUE(run.result.statuses.empty());
  EXPECT_TRUE(run.result.editEvents.empty());
}

TEST(ResolvePipeline, theFinishKeepsTheCompleteNoteInItsState) {
  const auto document = document::testing::build(u"+ buy milk\n+ call bob\n- buy milk\n");
  const OffMainResolveResult run = runPipeline(fullInputOf(*document));
  const FinishedResolve full = finishResolve(run, *document, nullptr);
  // The words computed in the run went into every item: the state keeps the rest of the result.
  ASSERT_FALSE(run.result.wordsToCache.empty());
  // The assertion above keeps this loop from passing over an empty map without checking anything.
  for (const auto& [id, words] : run.result.wordsToCache) {
    EXPECT_EQ(document->item(id)->cachedFuzzyWords(), words);
  }
  for (const auto& [id, words] : run.result.directiveWordsToCache) {
    EXPECT_EQ(document->item(id)->cachedDirectiveWords(), words);
  }
  DocumentResult withoutWords = run.result;
  withoutWords.wordsToCache.clear();
  withoutWords.directiveWordsToCache.clear();
  EXPECT_EQ(full.state.seed, withoutWords);
  EXPECT_EQ(full.output, run.result.output());
  EXPECT_EQ(full.state.extractRoute, ExtractRoute::full);
  EXPECT_TRUE(full.state.taskIndex && full.state.directiveStructures && full.state.verdictRefs);
  // Words computed in the run are cached on the entries the next resolve starts from.
  for (const DocumentEntry& entry : full.state.entries) {
    if (const auto words = run.result.wordsToCache.find(entry.id);
        words != run.result.wordsToCache.end()) {
      EXPECT_EQ(entry.cachedWords, words->second);
    }
  }

  // A spine edit outside the entries changes none of them.
  for (const int64_t position : {int64_t{-1}, int64_t{3}}) {
    // The three entries sit at positions 0 to 2, so -1 and 3 are the nearest positions outside
    // them at either end.
    SCOPED_TRACE(position);
    OffMainResolveResult edited = run;
    // The id 99 belongs to no entry of the note, so an edit laid in by mistake would show in the
    // comparison.
    edited.spineEdit = DocumentSpineEdit{.position = position, .entry = {.id = NodeID{99}}};
    EXPECT_EQ(finishResolve(edited, *document, nullptr).state.entries, full.state.entries);
  }
}

TEST(ResolvePipeline, anOverlayFinishLaysTheEditIntoTheEntriesWithItsWords) {
  const kf::Text note = u"+ buy milk\n+ call bob\n- buy milk\n";
  auto document = document::testing::build(note);
  const IncrementalResolveState prior = resolve(*document, {}).state;
  // The editor changes line 1 in place; the tree's item loses its cached words.
  auto edited = document::testing::build(u"+ buy milk\n+ call bobby\n- buy milk\n", document.get());
  // Lines count from 0, so editLine 1 is the "call bob" line. The input is given the address of
  // prior, which stays alive until the finish below.
  const OffMainResolveInput input =
      prepareOffMainInput(*edited, {}, IncrementalPrior{.editLine = 1, .state = &prior});
  // The rest of the test is about the overlay, so another route ends it here.
  ASSERT_EQ(input.extractRoute, ExtractRoute::incrementalOverlay);
  const OffMainResolveResult run = runPipeline(input);
  EXPECT_TRUE(run.convergenceFired);
  EXPECT_TRUE(hasConvergenceClearedKeys(run));
  EXPECT_FALSE(segmentBounds(run));
  const FinishedResolve finished = applyOffMainResult(run, *edited, &prior);
  const DocumentEntry& entry = finished.state.entries[1];
  EXPECT_EQ(entry.content, u"call bobby");
  // Asserted, not expected, because the next line dereferences the optional.
  ASSERT_TRUE(entry.cachedWords);
  EXPECT_EQ(*entry.cachedWords, (std::vector<kf::Text>{u"call", u"bobby"}));
  // The incremental path must end in the same output as a full resolve of the edited tree.
  EXPECT_EQ(finished.output, resolve(*edited, {}).output);
}

}  // namespace
}  // namespace kestrow::resolution
