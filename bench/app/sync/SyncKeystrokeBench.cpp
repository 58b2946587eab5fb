// One keystroke in a long generated note through the whole native path (the edit applied to the
// live tree, the gate, a reused or incremental resolve, projection and digests, the SyncResult),
// against a fresh engine's full recompute of the same text. The ratio of the two is the speed-up
// the fast paths buy; the 50,000-line figure is to be read against a 16.7 ms frame.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/Lines.h"
#include "platform/base/Text.h"

namespace {

using namespace kestrow;

enum class Where : int64_t { task = 0, paragraph = 1 };

kf::Text readNote(int64_t lines) {
  std::ifstream in(
      std::string(KESTROW_SYNC_BENCH_NOTES) + "/note-" + std::to_string(lines) + ".kestrow",
      std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return kf::toUtf16(bytes.str());
}

std::vector<kf::Text> splitText(const kf::Text& text) {
  std::vector<kf::Text> lines;
  for (const kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

kf::Text joined(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

// The first top-level item of the wanted kind from the middle of the note on.
int64_t editLine(const sync::SyncResult& result, Where where) {
  const std::size_t middle = result.nodes.size() / 2;
  for (std::size_t i = middle; i < result.nodes.size(); ++i) {
    const document::ItemNode& item = *result.nodes[i];
    if (item.isInBlock() || item.content().rawText.size() < 4) continue;
    const markup::ItemType type = item.type();
    if ((where == Where::task && type == markup::ItemType::task) ||
        (where == Where::paragraph && type == markup::ItemType::plainText))
      return item.range().start.line;
  }
  return -1;
}

sync::SyncEngine newEngine() {
  return sync::SyncEngine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
}

void BM_Keystroke(benchmark::State& state) {
  const int64_t lineCount = state.range(0);
  const auto where = static_cast<Where>(state.range(1));
  const kf::Text path = u"bench";
  std::vector<kf::Text> lines = splitText(readNote(lineCount));
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const sync::SyncResult first = engine.syncSynchronous(path, joined(lines), {}, {}, 0);
  const int64_t line = editLine(first, where);
  if (line < 0) {
    state.SkipWithError("no line of the wanted kind");
    return;
  }
  const kf::Text original = lines[static_cast<std::size_t>(line)];
  int64_t sequence = 0;
  for (auto _ : state) {
    kf::Text& edited = lines[static_cast<std::size_t>(line)];
    // Types a letter before the last character, then deletes it again.
    edited = edited == original ? original.substr(0, original.size() - 1) + u"x" +
                                      original.substr(original.size() - 1)
                                : original;
    engine.noteEdit(path, document::EditEvent{.fromLine = line,
                                              .toLine = line,
                                              .newLines = {edited},
                                              .totalLinesAfter = std::ssize(lines),
                                              .sequence = sequence++});
    state.PauseTiming();
    const kf::Text text = joined(lines);
    state.ResumeTiming();
    const uint64_t applied = (*engine.lastDoc(path))->lastAppliedSequence();
    benchmark::DoNotOptimize(engine.syncSynchronous(path, text, {}, {}, applied));
  }
  const auto& counters = engine.pathCounters();
  state.counters["reused"] = static_cast<double>(counters.resolveReused);
  state.counters["incremental"] = static_cast<double>(counters.resolveIncremental);
  state.counters["full"] = static_cast<double>(counters.resolveFull);
  state.counters["spliced"] = static_cast<double>(counters.projectionSpliced);
  state.counters["processedSpliced"] = static_cast<double>(counters.processedSpliced);
}

void BM_FullRecompute(benchmark::State& state) {
  const kf::Text text = readNote(state.range(0));
  for (auto _ : state) {
    sync::SyncEngine fresh = newEngine();
    benchmark::DoNotOptimize(fresh.syncSynchronous(u"bench", text, {}, {}, std::nullopt));
  }
}

BENCHMARK(BM_Keystroke)
    ->ArgsProduct({{5000, 50000},
                   {static_cast<int64_t>(Where::task), static_cast<int64_t>(Where::paragraph)}})
    ->ArgNames({"lines", "paragraph"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRecompute)
    ->Arg(5000)
    ->Arg(50000)
    ->ArgNames({"lines"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
