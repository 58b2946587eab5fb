#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/formatting/TextStylizer.h"

// The stylizer over every line of a realistic 2,000-line note, as a full re-render with smart
// typography does it: plain (shift map only), and with the exact per-unit map that find and
// replace asks for.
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

void stylizeNote(benchmark::State& state) {
  const auto& lines = noteLines();
  const TypographyLocale locale = TypographyLocale::resolve("en_US");
  for (auto _ : state) {
    for (const kf::Text& line : lines) {
      benchmark::DoNotOptimize(TextStylizer::stylize(line, locale));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(stylizeNote)->Unit(benchmark::kMillisecond);

void stylizeNoteWithSourceMap(benchmark::State& state) {
  const auto& lines = noteLines();
  const TypographyLocale locale = TypographyLocale::resolve("en_US");
  for (auto _ : state) {
    for (const kf::Text& line : lines) {
      benchmark::DoNotOptimize(TextStylizer::stylizeWithSourceMap(line, locale));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(stylizeNoteWithSourceMap)->Unit(benchmark::kMillisecond);

// One long pasted line full of replacements: the walking and searching transforms stay linear.
void stylizeLongLine(benchmark::State& state) {
  kf::Text line;
  for (int i = 0; i < state.range(0); ++i) line += u"a -> b... \"c\"  1/2 (c) 5-7 -- ";
  const TypographyLocale locale = TypographyLocale::resolve("en_US");
  for (auto _ : state) benchmark::DoNotOptimize(TextStylizer::stylize(line, locale));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size() * 2));
}
BENCHMARK(stylizeLongLine)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
