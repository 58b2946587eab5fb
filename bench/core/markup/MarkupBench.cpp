#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/Md4cBaseline.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Lines.h"

// Generated notes of mixed item types (10,000 and 200,000 lines, the benchmark's argument),
// parsed side by side by the markup parser (with its cache emptied before every run, and with
// the cache as the previous run left it) and by md4c, a fast line-oriented markup parser in C,
// over the same bytes.
namespace {

namespace markup = kestrow::markup;

std::string readBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

const std::string& noteBytes(const benchmark::State& state) {
  static const std::string shortNote = readBytes(KESTROW_MARKUP_BENCH_NOTE);
  static const std::string longNote = readBytes(KESTROW_MARKUP_BENCH_LONG_NOTE);
  return state.range(0) > 10000 ? longNote : shortNote;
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
BENCHMARK(md4cParse)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// From the bytes: UTF-16 conversion, line split and parse, as a cold load does.
void markupParserColdCache(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  for (auto _ : state) {
    state.PauseTiming();
    parser->clearCache();
    state.ResumeTiming();
    benchmark::DoNotOptimize(parser->parseText(kf::toUtf16(noteBytes(state)), {}, false));
  }
  setThroughput(state);
}
BENCHMARK(markupParserColdCache)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The route a whole-note load takes: the same conversion, then the compact table read straight
// by the grammar.
void markupParserTable(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  for (auto _ : state) {
    const kf::Text text = kf::toUtf16(noteBytes(state));
    benchmark::DoNotOptimize(parser->parseTable(text, {}, false));
  }
  setThroughput(state);
}
BENCHMARK(markupParserTable)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A whole load from the bytes to block items: through owned lines, and through the table.
void noteToItemsOwned(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  for (auto _ : state) {
    state.PauseTiming();
    parser->clearCache();
    state.ResumeTiming();
    const auto lines = parser->parseText(kf::toUtf16(noteBytes(state)), {}, false);
    benchmark::DoNotOptimize(markup::BlockParser::process(lines, {}, false));
  }
  setThroughput(state);
}
BENCHMARK(noteToItemsOwned)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

void noteToItemsTable(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  for (auto _ : state) {
    const kf::Text text = kf::toUtf16(noteBytes(state));
    benchmark::DoNotOptimize(
        markup::BlockParser::processTable(parser->parseTable(text, {}, false), {}, false));
  }
  setThroughput(state);
}
BENCHMARK(noteToItemsTable)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

void markupParserWarmCache(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  (void)parser->parseText(kf::toUtf16(noteBytes(state)), {}, false);
  const auto before = parser->cacheStatistics();
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser->parseText(kf::toUtf16(noteBytes(state)), {}, false));
  }
  const auto after = parser->cacheStatistics();
  const auto lookups =
      static_cast<double>((after.hits - before.hits) + (after.misses - before.misses));
  state.counters["hitRate"] =
      lookups > 0 ? static_cast<double>(after.hits - before.hits) / lookups : 0;
  setThroughput(state);
}
BENCHMARK(markupParserWarmCache)->Arg(10000)->Unit(benchmark::kMillisecond);

// The grammar alone, without the cache, to show what the cache costs and saves.
void markupGrammarOnly(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const kf::Text text = kf::toUtf16(noteBytes(state));
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  for (auto _ : state) {
    int64_t number = 0;
    for (kf::TextView line : lines) {
      benchmark::DoNotOptimize(parser->parseLine(line, number++, {}, false));
    }
  }
  setThroughput(state);
}
BENCHMARK(markupGrammarOnly)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A note that fits the cache (its first 1,000 lines), parsed warm: every line a hit.
void markupParserWarmSmallNote(benchmark::State& state) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const kf::Text text = kf::toUtf16(noteBytes(state));
  std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  lines.resize(1000);
  (void)parser->parse(std::span<const kf::TextView>(lines), {}, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser->parse(std::span<const kf::TextView>(lines), {}, false));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(markupParserWarmSmallNote)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
