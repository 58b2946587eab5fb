// The block parser over a long generated note: a full pass against a replay of cached roles
// (the path taken while someone types inside a line), and the word tokenizer.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/Tokenizer.h"
#include "platform/base/Lines.h"

namespace {

namespace markup = kestrow::markup;

std::vector<kf::Text> generatedNote(int lines) {
  const std::string command = "python3 '" KESTROW_SOURCE_DIR
                              "/tests/data/corpus/generate.py' --lines " +
                              std::to_string(lines) + " --seed 7 --out - 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 8192> buffer{};
    while (const std::size_t read = fread(buffer.data(), 1, buffer.size(), pipe)) {
      out.append(buffer.data(), read);
    }
    pclose(pipe);
  }
  const kf::Text text = kf::toUtf16(out);
  std::vector<kf::Text> result;
  for (kf::TextView line : kf::splitLinesLf(text)) result.emplace_back(line);
  return result;
}

const std::vector<markup::ParsedLine>& parsedNote() {
  static const std::vector<markup::ParsedLine> parsed = [] {
    const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
    return parser->parse(generatedNote(20000), {}, false);
  }();
  return parsed;
}

void fullPass(benchmark::State& state) {
  const auto& lines = parsedNote();
  if (lines.size() < 2) state.SkipWithError("the note generator did not run");
  for (auto _ : state) {
    benchmark::DoNotOptimize(markup::BlockParser::process(lines, {}, false));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(fullPass)->Unit(benchmark::kMillisecond);

void cachedReplay(benchmark::State& state) {
  const auto& lines = parsedNote();
  if (lines.size() < 2) state.SkipWithError("the note generator did not run");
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
    for (std::size_t i = 0; i < lines.size() && i < 2000; ++i) {
      benchmark::DoNotOptimize(markup::Tokenizer::foldedWords(lines[i].content));
    }
  }
}
BENCHMARK(foldedWords)->Unit(benchmark::kMillisecond);

}  // namespace
