#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/core/resolution/incremental/DifferentialSteps.h"
#include "tests/support/TreeTesting.h"

// Return, paste and joined lines, at top level and inside blocks, resolved from the previous
// resolve's state with the lines below the edit moved: each result (output and the marks left
// on the tree) must equal a full resolve of a fresh build of the same text, and so must a
// keystroke typed after it, which starts from the state the line-count resolve left.
namespace kestrow::resolution {
namespace {

using testing::describeDifference;
using testing::LineView;
using testing::rowsOf;
using testing::viewOf;
using Lines = std::vector<kf::Text>;

// Pieces of a note, each kept whole. Completions and removals act on tasks between the rules;
// finds change what tasks show; the named list and the heading are lines the route leaves to a
// full resolve. Odd notes also hold a move, whose reach past the rules sends every line-count
// change of the note down the full route.
const std::vector<Lines> notePieces = {
    {u"# Plans"},
    {u"+ Book the dentist"},
    {u"+ Email the landlord about the boiler"},
    {u"+ Water the tomatoes"},
    {u"Plain words about the week ahead."},
    {u"- Book the dentist"},
    {u"* Water the tomatoes"},
    {u"* Email"},
    {u", dentist | doctor"},
    {u", boiler"},
    {u"~"},
    {u"```", u"let x = 1", u"let y = 2", u"```"},
    {u"++ Packing", u"+ Socks", u"+ Charger", u"++"},
    {u"\"\" Quoted", u"A quoted line.", u"Another quoted line.", u"\"\""},
};
const Lines movePiece = {u"> + Email the landlord @ Plans"};

// What a paste brings: mostly running text and tasks (some of which the completions above
// match), now and then a line that reaches the rest of the note.
const Lines pastableLines = {
    u"Pasted words.",
    u"+ Book the vet",
    u"",
    u"+ Water the plants",
    u"+ Email the bank",
    u"More pasted words",
    u"# Moved",
    u"- Water",
    u"~",
    u"* Book",
    u", vet",
};

// Expects the stamp lines `state` kept (if any) to name every stamp of its seed, and those
// stamps to lie on the lines of the stamps of `fresh`, a full resolve of a fresh build of the
// same text (which names its items afresh: its stamps are compared by line). A stamp left on
// its former line, or dropped when its line was replaced, is missed by the next segment that
// reads it. Answers how many stamps were checked.
int expectKeptStampsNameEveryStamp(const IncrementalResolveState& state,
                                   const IncrementalResolveState& fresh) {
  if (!state.stampLines) return 0;
  const std::vector<StampLines::Stamp> kept = state.stampLines->stamps();
  const std::vector<StampLines::Stamp> exact = stampLinesOf(state.seed.statuses).stamps();
  const auto linesOf = [](const std::vector<StampLines::Stamp>& stamps) {
    std::vector<int64_t> lines;
    for (const auto& [line, id] : stamps) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(linesOf(exact), linesOf(stampLinesOf(fresh.seed.statuses).stamps()));
  for (const StampLines::Stamp& stamp : exact) {
    EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), stamp))
        << "line " << stamp.first << ", item " << stamp.second.raw;
  }
  return static_cast<int>(exact.size());
}

void checkRandomLineCountEdits(bool handOver) {
  int edits = 0;
  int segments = 0;
  int emptySegments = 0;
  int stampsChecked = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2654435761U);
    Lines lines = testing::noteOfRandomPieces(random, notePieces, 12, 20);
    if (seed % 2 == 1) lines.insert(lines.end(), movePiece.begin(), movePiece.end());
    const ResolveSettings settings{.completionDeletesTask = random() % 3 == 0};
    const testing::LineEditSession* watched = nullptr;
    testing::LineEditSession session(
        lines, settings, handOver, [&](const IncrementalResolveState& state) {
          Lines now;
          for (std::size_t i = 0; i < watched->lineCount(); ++i) now.push_back(watched->line(i));
          const auto fresh = document::testing::build(kf::joinLines(now));
          stampsChecked += expectKeptStampsNameEveryStamp(state, resolve(*fresh, settings).state);
        });
    watched = &session;
    for (int step = 0; step < 30; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (!testing::randomLineCountEditThenKeystroke(session, random, pastableLines)) return;
    }
    edits += session.lineCountEdits;
    segments += session.lineCountSegments;
    emptySegments += session.lineCountEmptySegments;
  }
  // The route must have served many edits, and the fallback must have run too.
  EXPECT_GT(segments, 150) << "of " << edits;
  EXPECT_LT(segments, edits);
  // Blank lines put in or taken out: the run had nothing to resolve again.
  EXPECT_GT(emptySegments, 10) << "of " << segments;
  // Only a state handed over keeps stamp lines between line-count resolves.
  if (handOver) {
    EXPECT_GT(stampsChecked, 100);
  }
}

// After each segment run the entries the state keeps for the next edit are those of a fresh
// build: every moved line on its new line and in its block's group as the block's opening line
// now names it. A line left with its block's former group, or moved twice, is found here before
// any verdict reads it.
TEST(LineCountDifferential, keptEntriesAreAFreshBuildsAfterEverySegmentRun) {
  int checked = 0;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 40503U);
    Lines lines = testing::noteOfRandomPieces(random, notePieces, 12, 20);
    const ResolveSettings settings{};
    const testing::LineEditSession* session = nullptr;
    testing::LineEditSession live(
        lines, settings, seed % 2 == 0, [&](const IncrementalResolveState& state) {
          Lines now;
          for (std::size_t i = 0; i < session->lineCount(); ++i) now.push_back(session->line(i));
          const auto fresh = document::testing::build(kf::joinLines(now));
          EXPECT_EQ(rowsOf(state.entries), rowsOf(resolve(*fresh, settings).state.entries));
          ++checked;
        });
    session = &live;
    for (int step = 0; step < 30; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (!testing::randomLineCountEditThenKeystroke(live, random, pastableLines)) return;
    }
  }
  EXPECT_GT(checked, 100);
}

// The line-count route takes the tree's word for the nodes below an in-place edit when the tree
// can vouch for them, and reads them one by one when it cannot. Two sessions take the same
// random edits, one with the tree's records and one without: after every edit both leave the
// same entries, result and structures for the next one (and each equals a full resolve, which
// the sessions check on their own). Blocks of every kind are cut, joined and pasted into.
TEST(LineCountDifferential, theTreesRecordOfAnEditGivesWhatReadingEveryNodeGives) {
  std::vector<Lines> pieces = notePieces;
  pieces.push_back({u"| a | b |", u"| 1 | 2 |", u"| 3 | 4 |"});
  pieces.push_back({u"\"\"", u"first quoted", u"", u"second quoted", u"\"\""});
  pieces.push_back({u"```swift", u"let a = 1", u"", u"let b = 2", u"```"});
  const auto sameState = [](const IncrementalResolveState& a, const IncrementalResolveState& b) {
    EXPECT_EQ(a.entries, b.entries);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.taskIndex, b.taskIndex);
    EXPECT_EQ(a.directiveStructures, b.directiveStructures);
    EXPECT_EQ(a.poolStructures, b.poolStructures);
    EXPECT_EQ(a.structuralFlags, b.structuralFlags);
    EXPECT_EQ(a.stampLines, b.stampLines);
  };
  int segments = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2246822519U);
    Lines lines = testing::noteOfRandomPieces(random, pieces, 10, 16);
    const ResolveSettings settings{.completionDeletesTask = seed % 3 == 0};
    const bool handOver = seed % 2 == 0;
    testing::LineEditSession trusting(lines, settings, handOver);
    testing::LineEditSession reading(lines, settings, handOver);
    reading.forgetTreeRecords();
    std::mt19937 trustingRandom = random;
    std::mt19937 readingRandom = random;
    for (int step = 0; step < 30; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (!testing::randomLineCountEditThenKeystroke(trusting, trustingRandom, pastableLines) ||
          !testing::randomLineCountEditThenKeystroke(reading, readingRandom, pastableLines)) {
        return;
      }
      sameState(trusting.state(), reading.state());
      if (HasFailure()) return;
    }
    segments += trusting.lineCountSegments;
    EXPECT_EQ(trusting.lineCountSegments, reading.lineCountSegments);
  }
  EXPECT_GT(segments, 100);
}

TEST(LineCountDifferential, randomLineCountEditsEqualAFullResolve) {
  checkRandomLineCountEdits(false);
}

TEST(LineCountDifferential, randomLineCountEditsWithTheStateHandedOverEqualAFullResolve) {
  checkRandomLineCountEdits(true);
}

}  // namespace
}  // namespace kestrow::resolution
