// The block parser over a long generated note: a full pass against a replay of cached roles
// (the path taken while someone types inside a line), and the word tokenizer.
#include <vector>

#include <benchmark/benchmark.h>

#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/Tokenizer.h"
#include "platform/base/Fs.h"
#include "platform/base/Lines.h"

namespace {

namespace markup = kestrow::markup;

// The 10,000-line note the build generates for the markup benchmarks.
std::vector<kf::Text> generatedNote() {
  const auto text = kf::readTextFile(KESTROW_MARKUP_BENCH_NOTE);
  std::vector<kf::Text> result;
  // An unreadable note yields an empty list here, not an error; fullPass and cachedReplay check
  // the line count themselves.
  if (!text) return result;
  // The views point into the local text, so each line is copied into an owned one before that text
  // is destroyed.
  for (kf::TextView line : kf::splitLinesLf(*text)) result.emplace_back(line);
  return result;
}

const std::vector<markup::ParsedLine>& parsedNote() {
  // Parsed on the first call and then shared by the benchmarks, which fetch it before their timed
  // loops, so line parsing is not in their figures.
  static const std::vector<markup::ParsedLine> parsed = [] {
    const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
    return parser->parse(generatedNote(), {}, false);
  }();
  return parsed;
}

void fullPass(benchmark::State& state) {
  const auto& lines = parsedNote();
  // No return is needed: once a skip is set, the range loop over state runs zero iterations.
  if (lines.size() < 2) state.SkipWithError("the generated note is missing");
  for (auto _ : state) {
    benchmark::DoNotOptimize(markup::BlockParser::process(lines, {}, false));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(fullPass)->Unit(benchmark::kMillisecond);

void cachedReplay(benchmark::State& state) {
  const auto& lines = parsedNote();
  if (lines.size() < 2) state.SkipWithError("the generated note is missing");
  // One cache serves the untimed call and the timed ones, with equal arguments; without that first
  // call, the first iteration would start from an empty cache.
  markup::BlockStructureCache cache;
  (void)markup::BlockParser::processCached(lines, {}, false, cache);
  for (auto _ : state) {
    benchmark::DoNotOptimize(markup::BlockParser::processCached(lines, {}, false, cache));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(cachedReplay)->Unit(benchmark::kMillisecond);

void foldedWords(benchmark::State& state) {
  const auto& lines = parsedNote();
  for (auto _ : state) {
    // One iteration covers at most the first 2,000 lines, so 4 ms would mean 2 µs a line.
    for (std::size_t i = 0; i < lines.size() && i < 2000; ++i) {
      benchmark::DoNotOptimize(markup::Tokenizer::foldedWords(lines[i].content));
    }
  }
}
BENCHMARK(foldedWords)->Unit(benchmark::kMillisecond);

}  // namespace
