// The find-line pass of a generated note, as the editor runs it once typing pauses: after Return
// near the top of the note (and Backspace, the next time), every item is judged with the kept
// answers of the pass before.
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/editor/services/FindLineStateProjector.h"
#include "bench/support/GeneratedNotes.h"
#include "bench/support/ReturnAndJoin.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "tests/support/TreeTesting.h"

namespace {

using kestrow::editor::FindLineStateProjector;

void passAfterReturn(benchmark::State& state) {
  const auto lineCount = static_cast<int64_t>(state.range(0));
  const std::vector<kf::Text> lines = kestrow::bench::splitText(
      kestrow::bench::readGeneratedNote(KESTROW_FIND_BENCH_NOTES, lineCount));
  std::shared_ptr<kestrow::document::DocumentNode> document =
      kestrow::document::testing::build(kestrow::bench::joined(lines));
  kf::Defaults settings("", {});
  FindLineStateProjector projector(
      {.prefixMapping = [] { return kestrow::markup::PrefixMapping::defaultMapping(); },
       .inlineFormattingDisabled = [] { return false; },
       .smartTypography = [] { return false; },
       .typographyLocale = [] { return kestrow::formatting::TypographyLocale{}; },
       .vaultURL = [] { return std::optional<std::filesystem::path>(); },
       .disabledPrefixes = [] { return kestrow::markup::ItemTypeSet{}; }},
      settings);
  const std::set<int64_t> noClauses;
  // As the editor's host hands it over: the two results of the view model's own scan.
  const kestrow::editor::DeliveryScan ownScan = kestrow::editor::DeliveryScan::scan(
      document->flattenedItems(), kestrow::markup::PrefixMapping::defaultMapping().prefixForType(
                                      kestrow::markup::ItemType::find));
  kestrow::editor::DeliveryScan scan;
  scan.containsFindItem = ownScan.containsFindItem;
  scan.bareFindPrefixLines = ownScan.bareFindPrefixLines;
  FindLineStateProjector::Projection projection =
      projector.project(*document, {}, noClauses, nullptr, &scan);
  // A line of text near the top, outside any block.
  int64_t at = 10;
  while (at < lineCount && lines[at].empty()) ++at;
  bool isSplit = false;
  for (auto _ : state) {
    state.PauseTiming();
    const kestrow::document::EditEvent edit = kestrow::bench::returnOrJoinAfter(
        at, lines[at], isSplit, lineCount, static_cast<int64_t>(document->lastAppliedSequence()));
    (void)kestrow::document::ASTMutator::apply(*document, edit,
                                               kestrow::document::testing::defaultBuilder());
    isSplit = !isSplit;
    state.ResumeTiming();
    projection = projector.project(*document, {}, noClauses, nullptr, &scan);
    benchmark::DoNotOptimize(projection.displayContentByLine.size());
  }
  state.counters["findLines"] = static_cast<double>(projection.lineStates.size());
  state.counters["displays"] = static_cast<double>(projection.displayContentByLine.size());
}
BENCHMARK(passAfterReturn)->Arg(50'000)->Unit(benchmark::kMicrosecond);

// The same Returns and Backspaces, each pass told the lines the edit changed, as the editor
// tells it: the pass judges those and carries the other items' answers.
void passOverChangedLinesAfterReturn(benchmark::State& state) {
  const auto lineCount = static_cast<int64_t>(state.range(0));
  const std::vector<kf::Text> lines = kestrow::bench::splitText(
      kestrow::bench::readGeneratedNote(KESTROW_FIND_BENCH_NOTES, lineCount));
  std::shared_ptr<kestrow::document::DocumentNode> document =
      kestrow::document::testing::build(kestrow::bench::joined(lines));
  kf::Defaults settings("", {});
  FindLineStateProjector projector(
      {.prefixMapping = [] { return kestrow::markup::PrefixMapping::defaultMapping(); },
       .inlineFormattingDisabled = [] { return false; },
       .smartTypography = [] { return false; },
       .typographyLocale = [] { return kestrow::formatting::TypographyLocale{}; },
       .vaultURL = [] { return std::optional<std::filesystem::path>(); },
       .disabledPrefixes = [] { return kestrow::markup::ItemTypeSet{}; }},
      settings);
  const std::set<int64_t> noClauses;
  const kestrow::editor::DeliveryScan ownScan = kestrow::editor::DeliveryScan::scan(
      document->flattenedItems(), kestrow::markup::PrefixMapping::defaultMapping().prefixForType(
                                      kestrow::markup::ItemType::find));
  kestrow::editor::DeliveryScan scan;
  scan.containsFindItem = ownScan.containsFindItem;
  scan.bareFindPrefixLines = ownScan.bareFindPrefixLines;
  FindLineStateProjector::Projection projection =
      projector.project(*document, {}, noClauses, nullptr, &scan);
  int64_t at = 10;
  while (at < lineCount && lines[at].empty()) ++at;
  bool isSplit = false;
  int64_t judgedChangesOnly = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kestrow::editor::FindLineChanges changes(document->revision());
    const kestrow::document::EditEvent edit = kestrow::bench::returnOrJoinAfter(
        at, lines[at], isSplit, lineCount, static_cast<int64_t>(document->lastAppliedSequence()));
    (void)kestrow::document::ASTMutator::apply(*document, edit,
                                               kestrow::document::testing::defaultBuilder());
    changes.splice(at, edit.toLine + 1, isSplit ? -1 : 1);
    isSplit = !isSplit;
    state.ResumeTiming();
    projector.beginPass(*document, {}, noClauses, &scan, &changes);
    projection = *projector.continuePass(std::numeric_limits<std::size_t>::max());
    benchmark::DoNotOptimize(projection.displayContentByLine.size());
    judgedChangesOnly += projector.lastPassJudgedChangesOnly() ? 1 : 0;
  }
  state.counters["findLines"] = static_cast<double>(projection.lineStates.size());
  state.counters["displays"] = static_cast<double>(projection.displayContentByLine.size());
  state.counters["changesOnly"] = benchmark::Counter(static_cast<double>(judgedChangesOnly),
                                                     benchmark::Counter::kAvgIterations);
}
BENCHMARK(passOverChangedLinesAfterReturn)->Arg(50'000)->Unit(benchmark::kMicrosecond);

}  // namespace
