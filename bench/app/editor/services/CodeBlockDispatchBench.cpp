// The code-block dispatch that follows a Return near the top of a generated note (and the
// Backspace that joins the lines again, the next time): told what each edit changed, or reading
// the text of every code unit within reach again; with the page's first screen in view, or
// every unit within reach.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/editor/services/CodeBlockHighlightDispatcher.h"
#include "bench/support/GeneratedNotes.h"
#include "bench/support/NullEditorBridge.h"
#include "bench/support/ReturnAndJoin.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "tests/support/TreeTesting.h"

namespace {

using kestrow::editor::CodeBlockHighlightDispatcher;

void dispatchAfterReturn(benchmark::State& state) {
  const auto lineCount = static_cast<int64_t>(state.range(0));
  const bool told = state.range(1) != 0;
  const bool allInReach = state.range(2) != 0;
  const std::vector<kf::Text> lines = kestrow::bench::splitText(
      kestrow::bench::readGeneratedNote(KESTROW_CODE_BENCH_NOTES, lineCount));
  std::shared_ptr<kestrow::document::DocumentNode> document =
      kestrow::document::testing::build(kestrow::bench::joined(lines));
  CodeBlockHighlightDispatcher dispatcher(
      std::make_shared<kestrow::bench::NullEditorBridge>(),
      [](kf::TextView, std::optional<kf::TextView>) {
        return std::vector<kestrow::highlighting::CodeHighlightSegment>{};
      });
  // The page's first screen, as after opening the note, or every unit within reach, as once the
  // page has been scrolled through.
  dispatcher.setViewport(1, allInReach ? lineCount + 1 : 50);
  dispatcher.update(document);
  dispatcher.dispatch(std::shared_ptr<const kestrow::document::DocumentNode>(document));
  // A line of text near the top, outside any block.
  int64_t at = 10;
  while (at < lineCount && lines[at].empty()) ++at;
  bool isSplit = false;
  const std::set<int64_t> noLines;
  const uint64_t hashedBefore = dispatcher.hashedUnitCount();
  for (auto _ : state) {
    state.PauseTiming();
    const kestrow::document::EditEvent edit = kestrow::bench::returnOrJoinAfter(
        at, lines[at], isSplit, lineCount, static_cast<int64_t>(document->lastAppliedSequence()));
    (void)kestrow::document::ASTMutator::apply(*document, edit,
                                               kestrow::document::testing::defaultBuilder());
    const kestrow::editor::EditedLines edited{
        .move = {.from = at, .oldEnd = isSplit ? at + 2 : at + 1, .delta = isSplit ? -1 : 1},
        .changedLines = noLines};
    isSplit = !isSplit;
    state.ResumeTiming();
    dispatcher.update(document, told ? &edited : nullptr);
    dispatcher.dispatch(std::shared_ptr<const kestrow::document::DocumentNode>(document));
  }
  state.counters["units"] = static_cast<double>(dispatcher.lastSnapshots().size());
  state.counters["hashedPerDispatch"] =
      static_cast<double>(dispatcher.hashedUnitCount() - hashedBefore) /
      static_cast<double>(state.iterations());
}
BENCHMARK(dispatchAfterReturn)
    ->ArgsProduct({{50'000}, {0, 1}, {0, 1}})
    ->ArgNames({"lines", "told", "allInReach"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
