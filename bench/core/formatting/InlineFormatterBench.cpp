#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/formatting/InlineFormatter.h"

// `cachedParse` over every line of a realistic 2,000-line note (made with
// `tests/data/corpus/generate.py --lines 2000 --seed 7`): what a full re-render of a long note
// costs with a cold cache, with a warm one, and for the visible window alone.
namespace {

using namespace kestrow::formatting;

const std::vector<kf::Text>& noteLines() {
  static const std::vector<kf::Text> lines = [] {
    std::ifstream file(KESTROW_SOURCE_DIR "/bench/core/formatting/data/Running Log 2000.kestrow",
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::vector<kf::Text> result;
    std::string line;
    while (std::getline(bytes, line)) result.push_back(kf::toUtf16(line));
    return result;
  }();
  return lines;
}

void parseAll(const std::vector<kf::Text>& lines, size_t count, InlineParseCache& cache) {
  for (size_t i = 0; i < count; ++i) {
    benchmark::DoNotOptimize(InlineFormatter::cachedParse(lines[i], cache));
  }
}

void setItems(benchmark::State& state, size_t lines) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines));
}

// Every line parsed once into an empty cache of the shared cache's bounds.
void cachedParseColdNote(benchmark::State& state) {
  const auto& lines = noteLines();
  for (auto _ : state) {
    InlineParseCache cache;
    parseAll(lines, lines.size(), cache);
  }
  setItems(state, lines.size());
}
BENCHMARK(cachedParseColdNote)->Unit(benchmark::kMicrosecond);

// The whole note again after a first pass. The note has far more distinct lines than the cache
// holds, so a least-recently-used cache misses every line of a full pass.
void cachedParseWarmNote(benchmark::State& state) {
  const auto& lines = noteLines();
  InlineParseCache cache(static_cast<size_t>(state.range(0)));
  parseAll(lines, lines.size(), cache);
  for (auto _ : state) parseAll(lines, lines.size(), cache);
  setItems(state, lines.size());
}
BENCHMARK(cachedParseWarmNote)
    ->Arg(inlineParseCacheCapacity)
    ->Arg(4096)
    ->ArgName("capacity")
    ->Unit(benchmark::kMicrosecond);

// A re-render of the visible window (150 lines) with the shared cache's bounds: all hits.
void cachedParseWarmWindow(benchmark::State& state) {
  const auto& lines = noteLines();
  constexpr size_t window = 150;
  InlineParseCache cache;
  parseAll(lines, window, cache);
  for (auto _ : state) parseAll(lines, window, cache);
  setItems(state, window);
}
BENCHMARK(cachedParseWarmWindow)->Unit(benchmark::kMicrosecond);

// The parse alone, for comparison.
void parseUncachedNote(benchmark::State& state) {
  const auto& lines = noteLines();
  for (auto _ : state) {
    for (const auto& line : lines) benchmark::DoNotOptimize(InlineFormatter::parseUncached(line));
  }
  setItems(state, lines.size());
}
BENCHMARK(parseUncachedNote)->Unit(benchmark::kMicrosecond);

}  // namespace
