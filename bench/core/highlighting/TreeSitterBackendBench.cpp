// Highlighting a 200-line block against parsing it alone: the difference is the cost of running
// the highlights query (with its text predicates). The goal is a query run no dearer than the
// parse, i.e. Highlight at most twice ParseOnly.
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/TreeSitterBackend.h"

namespace {

using namespace kestrow::highlighting;

LanguageRegistry& registry() {
  static LanguageRegistry instance(
      QueryLocations{.bundleRoots = {.loadedBundles = KESTROW_BENCH_RESOURCES_DIR},
                     .resourceBase = KESTROW_BENCH_RESOURCES_DIR});
  return instance;
}

// 200 lines of Python: functions with calls, strings, numbers and comments.
const kf::Text& pythonBlock() {
  static const kf::Text block = [] {
    kf::Text text;
    for (int i = 0; i < 40; ++i) {
      const auto n = kf::toUtf16(std::to_string(i));
      text += u"def handler_" + n + u"(items, limit=" + n + u"):\n";
      text += u"    # keep the first items that pass\n";
      text += u"    result = [len(x) for x in items if x.startswith('k" + n + u"')]\n";
      text += u"    MAX_SIZE = limit * 2.5\n";
      text += u"    return sorted(result)[:int(MAX_SIZE)] or None\n";
    }
    return text;
  }();
  return block;
}

void ParseOnly(benchmark::State& state) {
  const auto configuration = registry().configuration(u"python");
  const auto& code = pythonBlock();
  for (auto _ : state) {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, configuration->grammar);
    TSTree* tree = ts_parser_parse_string_encoding(
        parser, nullptr, reinterpret_cast<const char*>(code.data()),
        static_cast<uint32_t>(code.size() * 2), TSInputEncodingUTF16LE);
    benchmark::DoNotOptimize(tree);
    ts_tree_delete(tree);
    ts_parser_delete(parser);
  }
}
BENCHMARK(ParseOnly)->Unit(benchmark::kMicrosecond);

void Highlight(benchmark::State& state) {
  const TreeSitterBackend backend(registry());
  const auto& code = pythonBlock();
  for (auto _ : state) {
    auto segments = backend.highlight(code, Plan::tree(u"python"));
    benchmark::DoNotOptimize(segments);
  }
}
BENCHMARK(Highlight)->Unit(benchmark::kMicrosecond);

}  // namespace
