// Exact-name lookups of one run: many directives searching one type's candidates, through the
// run's exact-name index and by the linear scan it replaces.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/markup/Tokenizer.h"
#include "core/resolution/incremental/TaskIndexMaintenance.h"
#include "core/resolution/run/CandidateIndexCache.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/run/ExactLookup.h"
#include "core/resolution/run/WindowCandidates.h"

namespace {

using namespace kestrow;
using namespace kestrow::resolution;
using markup::ItemType;

struct Note {
  std::vector<ResolutionEntry<int>> entries;
  ResolutionCore::CandidatesByType pool;
  ResolutionCore::IndexedCounts counts;
};

// `tasks` tasks with a little inline formatting, so the display-text step does real work.
Note makeNote(int64_t tasks) {
  Note note;
  for (int64_t i = 0; i < tasks; ++i) {
    kf::Text content = u"Task *number* " + kf::toUtf16(std::to_string(i)) + u" @ Home";
    note.entries.push_back({.id = static_cast<int>(i),
                            .line = entryLine(i),
                            .type = ItemType::task,
                            .content = content});
    note.pool[ItemType::task].push_back(
        {.entryIndex = i, .words = markup::Tokenizer::foldedWords(content)});
  }
  note.counts[ItemType::task] = tasks;
  return note;
}

// One run: a directive every tenth line looks up a task named a few lines above it.
void exactLookups(benchmark::State& state, bool useIndex) {
  const Note note = makeNote(state.range(0));
  const ResolutionResult<int>::Statuses statuses;
  const auto eligibility = ResolutionCore::ExactEligibility<int>::forCompletion(statuses);
  for (auto _ : state) {
    ResolutionCore::DisplayTextMemo memo;
    const auto displayText = ResolutionCore::makeDisplayText(false, memo);
    ResolutionCore::ExactNameIndexCache cache;
    int64_t found = 0;
    for (int64_t line = 10; line < state.range(0); line += 10) {
      const kf::Text key = ResolutionCore::exactNameKey(
          u"task number " + kf::toUtf16(std::to_string(line - 3)) + u" @ home", displayText);
      found +=
          ResolutionCore::findExactCandidate(key, ItemType::task, note.pool, note.counts,
                                             {.lowerBound = -1, .upperBound = line}, note.entries,
                                             useIndex, &cache, displayText, eligibility)
              .has_value();
    }
    benchmark::DoNotOptimize(found);
  }
}

void BM_ExactLookupIndexed(benchmark::State& state) { exactLookups(state, true); }
void BM_ExactLookupLinear(benchmark::State& state) { exactLookups(state, false); }

BENCHMARK(BM_ExactLookupIndexed)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactLookupLinear)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// The tasks of a wide window narrowed through the note's task index, as a completion or a
// removal far down a long note gathers them: `state.range(0)` tasks, one in eight named for a
// chore, and a directive at the bottom whose words name it; each of the index's hits is found
// among the pool's tasks.
void BM_WindowTasksThroughTheTaskIndex(benchmark::State& state) {
  const int64_t count = state.range(0);
  std::vector<ResolutionEntry<int>> entries;
  for (int64_t i = 0; i < count; ++i) {
    const kf::Text number = kf::toUtf16(std::to_string(i));
    entries.push_back({.id = static_cast<int>(i),
                       .line = entryLine(i),
                       .type = ItemType::task,
                       .content = i % 8 == 0 ? u"Water the herbs " + number : u"Task " + number});
  }
  ResolutionCore::DisplayTextMemo memo;
  const auto displayText = ResolutionCore::makeDisplayText(false, memo);
  ResolutionCore::WordsMemo wordsMemo;
  ResolutionResult<int> computed;
  const ResolutionCore::CandidatePools pools =
      ResolutionCore::buildCandidatePools(entries, displayText, wordsMemo, computed);
  const auto taskIndex = ResolutionCore::buildTaskIndex(entries, false, &wordsMemo);
  const ResolutionResult<int>::Statuses statuses;
  const std::vector<kf::Text> query = {u"water", u"herbs"};
  ResolutionCore::CandidateIndexCache indexCache;
  int64_t gathered = 0;
  for (auto _ : state) {
    gathered += std::ssize(ResolutionCore::gatherWindowCandidates<int>(
        ItemType::task, query, ResolutionCore::RemovedItems::exclude, -1, count, entries,
        pools.candidatesByType, pools.indexedCounts, true, &indexCache, statuses, nullptr,
        &taskIndex));
  }
  benchmark::DoNotOptimize(gathered);
  state.counters["gathered"] =
      benchmark::Counter(static_cast<double>(gathered), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowTasksThroughTheTaskIndex)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_ExactNameKey(benchmark::State& state) {
  const auto identity = [](kf::TextView text) { return kf::Text(text); };
  const kf::Text text = u"Call  Bob @ Home about the Crème brûlée recipe ΟΔΟΣ";
  for (auto _ : state) benchmark::DoNotOptimize(ResolutionCore::exactNameKey(text, identity));
}
BENCHMARK(BM_ExactNameKey);

}  // namespace
