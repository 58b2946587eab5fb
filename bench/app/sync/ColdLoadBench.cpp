#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/sync/ColdLoadEngine.h"
#include "bench/support/Md4cBaseline.h"
#include "core/markup/BlockParser.h"
#include "core/markup/BlockStructureCache.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Lines.h"
#include "platform/base/Text.h"

// The application's cold parse of a note no editor shows (bytes -> UTF-16 -> block items, as
// the cold load runs it), side by side with md4c, a fast line-oriented markup parser in C, over
// the same bytes: the generated 200,000-line note (seed 7), and the 50,000-line one.
namespace {

namespace markup = kestrow::markup;

std::string readBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

const std::string& noteBytes(const benchmark::State& state) {
  static const std::string note50k = readBytes(KESTROW_SYNC_BENCH_NOTES "/note-50000.kestrow");
  static const std::string note200k = readBytes(KESTROW_SYNC_BENCH_NOTES "/note-200000.kestrow");
  return state.range(0) > 50000 ? note200k : note50k;
}

void setThroughput(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * noteBytes(state).size()));
}

// md4c's parse alone, as the baseline of the note parser's throughput.
void md4cParse(benchmark::State& state) {
  const std::string& bytes = noteBytes(state);
  for (auto _ : state) benchmark::DoNotOptimize(kestrow::bench::md4cParseOnly(bytes));
  setThroughput(state);
}
BENCHMARK(md4cParse)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The cold load's parse: the text as the file read gives it, parsed on the calling thread (the
// background hop is the executor's cost, not the parse's). The items are dropped in the timing,
// as a loader drops them once the tree is built.
void coldLoadParse(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  for (auto _ : state) {
    const kf::Text text = kf::toUtf16(noteBytes(state));
    benchmark::DoNotOptimize(
        kestrow::sync::ColdLoadEngine::parseNow(text, nullptr, *parser, {}, {}));
  }
  setThroughput(state);
}
BENCHMARK(coldLoadParse)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The route the cold load took before it read through the line table, for comparison: every
// line copied out and parsed into owned lines (cache emptied first), then the block pass.
void ownedLinesParse(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  for (auto _ : state) {
    state.PauseTiming();
    parser->clearCache();
    state.ResumeTiming();
    const kf::Text text = kf::toUtf16(noteBytes(state));
    const std::vector<kf::TextView> views = kf::splitLinesLf(text);
    const std::vector<kf::Text> lines(views.begin(), views.end());
    const auto parsed = parser->parse(std::span<const kf::TextView>(views), {}, false);
    markup::BlockStructureCache cache;
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(markup::BlockParser::processCached(parsed, {}, false, cache));
  }
  setThroughput(state);
}
BENCHMARK(ownedLinesParse)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
