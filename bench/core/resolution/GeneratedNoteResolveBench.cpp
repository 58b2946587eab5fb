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

// A task near the middle of the note: a character typed at its end and erased again in turn.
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

Keystroke keystrokeIn(const kf::Text& text, const document::DocumentNode& tree) {
  Keystroke keystroke;
  for (kf::TextView line : kf::splitLinesLf(text)) keystroke.lines.emplace_back(line);
  const auto& children = tree.children();
  for (std::size_t k = children.size() / 2; k < children.size(); ++k) {
    const document::ItemNode* item = children[k].item();
    if (item == nullptr || item->type() != markup::ItemType::task) continue;
    keystroke.line = item->range().start.line;
    keystroke.restored = keystroke.lines[static_cast<std::size_t>(keystroke.line)];
    keystroke.typed = keystroke.restored + u"x";
    break;
  }
  return keystroke;
}

// The whole keystroke path: the edit applied to the tree in place, then the incremental resolve
// (the state handed over, as a caller that keeps only the newest state does).
void BM_GeneratedKeystroke(benchmark::State& state) {
  const kf::Text text = generatedNote(state.range(0));
  if (text.empty()) state.SkipWithError("the generated note is missing");
  auto tree = buildNote(text);
  Keystroke keystroke = keystrokeIn(text, *tree);
  if (keystroke.line < 0) state.SkipWithError("no task in the middle of the note");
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
BENCHMARK(BM_GeneratedKeystroke)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
