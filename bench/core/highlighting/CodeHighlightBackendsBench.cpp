// One 200-line Python block through the two highlighters, both warm: the tree-sitter backend
// (parse and highlights query in this process) against the highlight.js backend (a request to
// the worker process, highlight.js in JavaScriptCore, and the span parse back). The goal is
// tree-sitter at least five times faster; compare the two times of one run.
#include <benchmark/benchmark.h>

#include "core/highlighting/HighlightJSBackend.h"
#include "core/highlighting/HighlightJSContextHost.h"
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

HighlightJSContextHost& host() {
  static HighlightJSContextHost& instance = []() -> HighlightJSContextHost& {
    auto& made = *std::make_unique<HighlightJSContextHost>(
                      HighlightJSHostOptions{.workerProgram = KESTROW_BENCH_HLJS_WORKER,
                                             .scriptFolder = KESTROW_BENCH_HLJS_SCRIPTS})
                      .release();
    made.setWatchdogTimeout(60);
    return made;
  }();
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

void run(benchmark::State& state, const HighlightBackend& backend, const Plan& plan) {
  const auto& code = pythonBlock();
  if (backend.highlight(code, plan).empty()) {
    state.SkipWithError("no segments");
    return;
  }
  for (auto _ : state) {
    auto segments = backend.highlight(code, plan);
    benchmark::DoNotOptimize(segments);
  }
}

void TreeSitterPython(benchmark::State& state) {
  run(state, TreeSitterBackend(registry()), Plan::tree(u"python"));
}
BENCHMARK(TreeSitterPython)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Real time: the work happens in the worker process, not on this thread's CPU clock.
void HighlightJSPython(benchmark::State& state) {
  run(state, HighlightJSBackend(host()), Plan::hljs(u"python"));
}
BENCHMARK(HighlightJSPython)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
