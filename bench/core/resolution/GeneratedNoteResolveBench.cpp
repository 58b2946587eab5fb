// Resolving the long notes the corpus generator writes (about 5 % directive lines, finds among
// them): a full resolve at three sizes, to see how its cost grows with the note, and one
// keystroke in the middle of the note, edited in place and resolved incrementally.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocatorStatistics.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Fs.h"
#include "platform/base/Lines.h"

namespace {

using namespace kestrow;
using namespace kestrow::resolution;

const document::DocumentBuilder& builder() {
  static const document::DocumentBuilder instance(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  return instance;
}

// The note of `lines` lines the build generated next to this benchmark.
kf::Text generatedNote(int64_t lines) {
  const std::string path = std::string(KESTROW_RESOLUTION_BENCH_NOTES) + "/generated-" +
                           std::to_string(lines) + ".kestrow";
  return kf::readTextFile(path).value_or(kf::Text());
}

std::unique_ptr<document::DocumentNode> buildNote(const kf::Text& text) {
  return builder().build(text, document::DocumentID{u"bench"}, {}, nullptr);
}

// How each iteration finds the tree and the shared display memo.
enum class Start {
  // The tree was resolved before and the memo holds the previous resolve's answers, as when a
  // note is resolved again.
  resolvedTree,
  // The tree was resolved before; the memo is emptied first, as when other notes pushed this
  // one's answers out.
  resolvedTreeColdMemo,
  // A tree freshly built from the text, never resolved, and an empty memo, as when a note is
  // opened: its items hold no words cut by an earlier resolve.
  freshTree,
};

// Every iteration resolves the whole tree from nothing. The tree and the memo are made ready
// outside the timing. One resolve runs before the timed ones, so that every timed iteration
// starts from the same state whatever the number of iterations (a long note runs few).
void fullResolve(benchmark::State& state, Start start) {
  const kf::Text text = generatedNote(state.range(0));
  if (text.empty()) state.SkipWithError("the generated note is missing");
  auto tree = buildNote(text);
  const ResolveSettings settings;
  // Milliseconds per phase over all iterations, reported per iteration.
  double phases[7] = {};
  const ResolvePhaseTimer timer = [&phases](double milliseconds, ResolvePhase phase) {
    phases[static_cast<int>(phase)] += milliseconds;
  };
  benchmark::DoNotOptimize(resolve(*tree, settings).output);
  const ResolutionDisplayMemo::Statistics before = ResolutionDisplayMemo::shared().statistics();
  for (auto _ : state) {
    state.PauseTiming();
    if (start == Start::freshTree) tree = buildNote(text);
    if (start != Start::resolvedTree) ResolutionDisplayMemo::shared().clearEntries();
    state.ResumeTiming();
    FinishedResolve result = resolve(*tree, settings, timer);
    benchmark::DoNotOptimize(result.output);
  }
  const char* names[7] = {"extract",  "core",  "coreSetup", "coreMatch",
                          "maintain", "scope", "apply"};
  const auto iterations = static_cast<double>(state.iterations());
  for (int k = 0; k < 7; ++k) state.counters[names[k]] = phases[k] / iterations;
  // What the shared display memo holds after the last resolve.
  const ResolutionDisplayMemo& memo = ResolutionDisplayMemo::shared();
  state.counters["memoEntries"] = static_cast<double>(memo.statistics().entryCount);
  state.counters["memoMiB"] = static_cast<double>(memo.entryBytes()) / (1 << 20);
  // Display memo misses per resolve: a warm resolve of an unchanged note should miss nothing.
  state.counters["memoMisses"] =
      static_cast<double>(memo.statistics().misses - before.misses) / iterations;
}

void BM_GeneratedFullResolve(benchmark::State& state) { fullResolve(state, Start::resolvedTree); }
void BM_GeneratedFullResolveColdMemo(benchmark::State& state) {
  fullResolve(state, Start::resolvedTreeColdMemo);
}
void BM_GeneratedFullResolveFreshTree(benchmark::State& state) {
  fullResolve(state, Start::freshTree);
}
BENCHMARK(BM_GeneratedFullResolve)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedFullResolveColdMemo)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedFullResolveFreshTree)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// An item of a type (a task near the middle of the note, or its first heading): a character typed
// at its end and erased again in turn.
struct Keystroke {
  std::vector<kf::Text> lines;
  int64_t line = -1;
  kf::Text typed;
  kf::Text restored;
  int64_t sequence = 0;

  document::EditEvent next() {
    const bool typing = sequence % 2 == 0;
    return {.fromLine = line,
            .toLine = line,
            .newLines = {typing ? typed : restored},
            .totalLinesAfter = static_cast<int64_t>(lines.size()),
            .sequence = sequence++};
  }
};

enum class Edited { taskInTheMiddle, firstHeading };

Keystroke keystrokeIn(const kf::Text& text, const document::DocumentNode& tree, Edited edited) {
  Keystroke keystroke;
  for (kf::TextView line : kf::splitLinesLf(text)) keystroke.lines.emplace_back(line);
  const auto& children = tree.children();
  const markup::ItemType type =
      edited == Edited::firstHeading ? markup::ItemType::heading : markup::ItemType::task;
  for (std::size_t k = edited == Edited::firstHeading ? 0 : children.size() / 2;
       k < children.size(); ++k) {
    const document::ItemNode* item = children[k].item();
    if (item == nullptr || item->type() != type) continue;
    keystroke.line = item->range().start.line;
    keystroke.restored = keystroke.lines[static_cast<std::size_t>(keystroke.line)];
    keystroke.typed = keystroke.restored + u"x";
    break;
  }
  return keystroke;
}

// The whole keystroke path: the edit applied to the tree in place, then the incremental resolve
// (the state handed over, as a caller that keeps only the newest state does).
void runKeystrokes(benchmark::State& state, Edited edited) {
  const kf::Text text = generatedNote(state.range(0));
  if (text.empty()) state.SkipWithError("the generated note is missing");
  auto tree = buildNote(text);
  Keystroke keystroke = keystrokeIn(text, *tree, edited);
  if (keystroke.line < 0) state.SkipWithError("no such item in the note");
  const ResolveSettings settings;
  IncrementalResolveState resolveState = resolve(*tree, settings).state;
  int64_t fullRoutes = 0;
  int64_t wholeNote = 0;
  double segmentLines = 0;
  const auto lineCount = static_cast<int64_t>(keystroke.lines.size());
  double phases[7] = {};
  const ResolvePhaseTimer timer = [&phases](double milliseconds, ResolvePhase phase) {
    phases[static_cast<int>(phase)] += milliseconds;
  };
  for (auto _ : state) {
    document::ASTMutator::apply(*tree, keystroke.next(), builder());
    IncrementalResolve result =
        resolveIncremental(*tree, keystroke.line, std::move(resolveState), settings, timer);
    if (result.state.extractRoute == ExtractRoute::full) ++fullRoutes;
    if (result.segmentLower < 0) ++wholeNote;
    segmentLines +=
        static_cast<double>(std::min(result.segmentUpper, lineCount) - result.segmentLower - 1);
    resolveState = std::move(result.state);
    benchmark::DoNotOptimize(result.output);
  }
  // Keystrokes sent down the full route, and those whose run covered the whole note.
  state.counters["fullRoute"] = static_cast<double>(fullRoutes);
  state.counters["wholeNote"] = static_cast<double>(wholeNote);
  // Lines between the bounds of the segment run (the whole note without one), and the phases
  // (wall-clock milliseconds), per keystroke.
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["segmentLines"] = segmentLines / iterations;
  const char* names[7] = {"extract",  "core",  "coreSetup", "coreMatch",
                          "maintain", "scope", "apply"};
  for (int k = 0; k < 7; ++k) state.counters[names[k]] = phases[k] / iterations;
}
void BM_GeneratedKeystroke(benchmark::State& state) {
  runKeystrokes(state, Edited::taskInTheMiddle);
}
BENCHMARK(BM_GeneratedKeystroke)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A letter in the note's first heading: its section's items read the new words, and the segment
// run is closed over the clauses that may read them.
void BM_GeneratedHeadingKeystroke(benchmark::State& state) {
  runKeystrokes(state, Edited::firstHeading);
}
BENCHMARK(BM_GeneratedHeadingKeystroke)->Arg(50000)->Unit(benchmark::kMicrosecond);

using kestrow::bench::allocatedBytes;

// What the state a resolve leaves for the next one holds, member by member: the kB freed when
// the member is emptied while the tree and the published output stay, as a caller holds them.
// A block shared by two members counts for the one emptied last. `keystroke:1` measures the
// state after a keystroke resolved on a segment, which also keeps stamp lines and the outline.
void BM_GeneratedResolveStateHeld(benchmark::State& state) {
  const kf::Text text = generatedNote(state.range(0));
  if (text.empty()) state.SkipWithError("the generated note is missing");
  const bool afterKeystroke = state.range(1) != 0;
  const ResolveSettings settings;
  std::vector<std::pair<const char*, double>> freed;
  auto count = [&freed](const char* name, double bytes) {
    for (auto& [known, sum] : freed) {
      if (known == name) {
        sum += bytes;
        return;
      }
    }
    freed.emplace_back(name, bytes);
  };
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = buildNote(text);
    FinishedResolve first = resolve(*tree, settings);
    DocumentOutput output = std::move(first.output);
    IncrementalResolveState held = std::move(first.state);
    if (afterKeystroke) {
      Keystroke keystroke = keystrokeIn(text, *tree, Edited::taskInTheMiddle);
      document::ASTMutator::apply(*tree, keystroke.next(), builder());
      IncrementalResolve result =
          resolveIncremental(*tree, keystroke.line, std::move(held), settings);
      output = std::move(result.output);
      held = std::move(result.state);
    }
    const double whole = allocatedBytes();
    auto drop = [&count](const char* name, auto& member) {
      const double before = allocatedBytes();
      { auto gone = std::move(member); }
      count(name, before - allocatedBytes());
    };
    drop("seedStatuses", held.seed.statuses);
    drop("seedLineStates", held.seed.actionLineStates);
    drop("seedCompletionResults", held.seed.completionResults);
    drop("seedPrimaryRefs", held.seed.primaryRefs);
    drop("seedDestRefs", held.seed.destRefs);
    drop("seedWordsToCache", held.seed.wordsToCache);
    drop("seedDirectiveWords", held.seed.directiveWordsToCache);
    drop("seedRest", held.seed);
    drop("taskIndex", held.taskIndex);
    drop("directiveStructures", held.directiveStructures);
    if (held.poolStructures) {
      drop("poolCandidates", held.poolStructures->candidatesByType);
      drop("poolBlockCandidates", held.poolStructures->blockCandidatesByType);
      drop("poolCompletionMemo", held.poolStructures->completionPoolMemo);
    }
    drop("poolRest", held.poolStructures);
    drop("verdictRefs", held.verdictRefs);
    drop("structuralFlags", held.structuralFlags);
    drop("outline", held.segmentOutline);
    drop("stampLines", held.stampLines);
    if (held.headingBox) {
      drop("headingTrigrams", held.headingBox->foldedTrigrams);
      drop("headingFolded", held.headingBox->foldedTexts);
    }
    drop("headingRest", held.headingBox);
    count("entriesArray", static_cast<double>(held.entries.capacity() * sizeof(DocumentEntry)));
    drop("entries", held.entries);
    count("whole", whole - allocatedBytes());
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  for (const auto& [name, bytes] : freed) {
    state.counters[std::string(name) + "_kB"] = bytes / 1024 / iterations;
  }
}
BENCHMARK(BM_GeneratedResolveStateHeld)
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
