// The find-line pass of a generated note, as the editor runs it once typing pauses: after Return
// near the top of the note (and Backspace, the next time), or a letter in a heading, with the
// kept answers of the pass before.
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/editor/services/FindLineStateProjector.h"
#include "bench/support/AllocatorStatistics.h"
#include "bench/support/GeneratedNotes.h"
#include "bench/support/ReturnAndJoin.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "tests/support/TreeTesting.h"

namespace {

using kestrow::editor::FindLineStateProjector;

FindLineStateProjector::Providers benchProviders(bool smartTypography = false) {
  return {.prefixMapping = [] { return kestrow::markup::PrefixMapping::defaultMapping(); },
          .inlineFormattingDisabled = [] { return false; },
          .smartTypography = [smartTypography] { return smartTypography; },
          .typographyLocale = [] { return kestrow::formatting::TypographyLocale{}; },
          .vaultURL = [] { return std::optional<std::filesystem::path>(); },
          .disabledPrefixes = [] { return kestrow::markup::ItemTypeSet{}; }};
}

// A generated note with its find-line pass run once, and the line near the top where the benches
// press Return (and Backspace, the next time).
struct PassAfterReturn {
  explicit PassAfterReturn(int64_t lineCount)
      : lineCount(lineCount),
        lines(kestrow::bench::splitText(
            kestrow::bench::readGeneratedNote(KESTROW_FIND_BENCH_NOTES, lineCount))),
        document(kestrow::document::testing::build(kestrow::bench::joined(lines))),
        projector(benchProviders(), settings) {
    // As the editor's host hands it over: the two results of the view model's own scan.
    const kestrow::editor::DeliveryScan ownScan = kestrow::editor::DeliveryScan::scan(
        document->flattenedItems(), kestrow::markup::PrefixMapping::defaultMapping().prefixForType(
                                        kestrow::markup::ItemType::find));
    scan.containsFindItem = ownScan.containsFindItem;
    scan.bareFindPrefixLines = ownScan.bareFindPrefixLines;
    projection = projector.project(*document, {}, noClauses, nullptr, &scan);
    // A line of text near the top, outside any block.
    while (at < lineCount && lines[at].empty()) ++at;
  }

  // Presses Return at the line, or Backspace at the start of the line after it when the last
  // edit was a Return; returns the edit.
  kestrow::document::EditEvent edit() {
    const kestrow::document::EditEvent event = kestrow::bench::returnOrJoinAfter(
        at, lines[at], isSplit, lineCount, static_cast<int64_t>(document->lastAppliedSequence()));
    (void)kestrow::document::ASTMutator::apply(*document, event,
                                               kestrow::document::testing::defaultBuilder());
    isSplit = !isSplit;
    return event;
  }

  // One whole pass told `changes`; `changesOnly` counts the passes that judged only the items
  // on the lines they name.
  void passOver(const kestrow::editor::FindLineChanges& changes) {
    projector.beginPass(*document, {}, noClauses, &scan, &changes);
    projection = *projector.continuePass(std::numeric_limits<std::size_t>::max());
    benchmark::DoNotOptimize(projection.displayContentByLine.size());
    judgedChangesOnly += projector.lastPassJudgedChangesOnly() ? 1 : 0;
    toldChanges = true;
  }

  void count(benchmark::State& state) const {
    state.counters["findLines"] = static_cast<double>(projection.lineStates.size());
    state.counters["displays"] = static_cast<double>(projection.displayContentByLine.size());
    if (!toldChanges) return;
    state.counters["changesOnly"] = benchmark::Counter(static_cast<double>(judgedChangesOnly),
                                                       benchmark::Counter::kAvgIterations);
  }

  int64_t lineCount;
  std::vector<kf::Text> lines;
  std::shared_ptr<kestrow::document::DocumentNode> document;
  kf::Defaults settings{"", {}};
  FindLineStateProjector projector;
  const std::set<int64_t> noClauses;
  kestrow::editor::DeliveryScan scan;
  FindLineStateProjector::Projection projection;
  int64_t at = 10;
  bool isSplit = false;
  bool toldChanges = false;
  int64_t judgedChangesOnly = 0;
};

void passAfterReturn(benchmark::State& state) {
  PassAfterReturn bench(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    (void)bench.edit();
    state.ResumeTiming();
    bench.projection =
        bench.projector.project(*bench.document, {}, bench.noClauses, nullptr, &bench.scan);
    benchmark::DoNotOptimize(bench.projection.displayContentByLine.size());
  }
  bench.count(state);
}
BENCHMARK(passAfterReturn)->Arg(50'000)->Unit(benchmark::kMicrosecond);

// The note's first pass, as at its open: a projector with no kept answers judges every item,
// with smart typography as `typography` says (the program's default is on). `allocated_kB` is all
// the pass allocates on its thread, freed or not; `peak_kB` the most it holds at once.
void firstPass(benchmark::State& state) {
  PassAfterReturn bench(state.range(0));
  double allocated = 0;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto projector = std::make_unique<FindLineStateProjector>(benchProviders(state.range(1) != 0),
                                                              bench.settings);
    kestrow::bench::flushThreadCache();
    kestrow::bench::resetThreadPeak();
    const double allocatedBefore = kestrow::bench::threadStatistic("thread.allocated");
    state.ResumeTiming();
    bench.projection =
        projector->project(*bench.document, {}, bench.noClauses, nullptr, &bench.scan);
    state.PauseTiming();
    allocated += kestrow::bench::threadStatistic("thread.allocated") - allocatedBefore;
    peak += kestrow::bench::threadStatistic("thread.peak.read");
    benchmark::DoNotOptimize(bench.projection.displayContentByLine.size());
    projector.reset();
    state.ResumeTiming();
  }
  state.counters["allocated_kB"] =
      benchmark::Counter(allocated / 1024, benchmark::Counter::kAvgIterations);
  state.counters["peak_kB"] = benchmark::Counter(peak / 1024, benchmark::Counter::kAvgIterations);
  bench.count(state);
}
BENCHMARK(firstPass)
    ->ArgNames({"lines", "typography"})
    ->ArgsProduct({{50'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same Returns and Backspaces, each pass told the lines the edit changed, as the editor
// tells it: the pass judges those and carries the other items' answers.
void passOverChangedLinesAfterReturn(benchmark::State& state) {
  PassAfterReturn bench(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    kestrow::editor::FindLineChanges changes(bench.document->revision());
    const bool joins = bench.isSplit;
    const kestrow::document::EditEvent edit = bench.edit();
    changes.splice(bench.at, edit.toLine + 1, joins ? -1 : 1);
    state.ResumeTiming();
    bench.passOver(changes);
  }
  bench.count(state);
}
BENCHMARK(passOverChangedLinesAfterReturn)->Arg(50'000)->Unit(benchmark::kMicrosecond);

// A letter typed at the end of the note's first heading and taken away the next time, each pass
// told the heading's line changed: the pass judges the items of its section too, as their
// heading changed, and carries the other items' answers; with `changesOnly` 0 it judged them all.
void passOverChangedLinesAfterHeadingLetter(benchmark::State& state) {
  PassAfterReturn bench(state.range(0));
  int64_t heading = 0;
  while (heading < bench.lineCount && !bench.lines[heading].starts_with(u"# ")) ++heading;
  if (heading == bench.lineCount) {
    state.SkipWithError("the note holds no heading");
    return;
  }
  const kf::Text text = bench.lines[heading];
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    kestrow::editor::FindLineChanges changes(bench.document->revision());
    typed = !typed;
    const kestrow::document::EditEvent edit{
        .fromLine = heading,
        .toLine = heading,
        .newLines = {typed ? text + u"s" : text},
        .totalLinesAfter = bench.lineCount + 1,
        .sequence = static_cast<int64_t>(bench.document->lastAppliedSequence())};
    (void)kestrow::document::ASTMutator::apply(*bench.document, edit,
                                               kestrow::document::testing::defaultBuilder());
    changes.changeLines({heading});
    state.ResumeTiming();
    bench.passOver(changes);
  }
  bench.count(state);
}
BENCHMARK(passOverChangedLinesAfterHeadingLetter)->Arg(50'000)->Unit(benchmark::kMicrosecond);

}  // namespace
