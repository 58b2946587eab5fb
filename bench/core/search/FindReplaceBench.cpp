#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocatorStatistics.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/Text.h"

namespace {

using kestrow::markup::FindDirective;
using kestrow::markup::ItemType;
using kestrow::markup::PrefixMapping;
using namespace kestrow::search;

// An item with formatting, a note link and a math embed, as running text in notes has them.
kf::Text itemText(int repeats) {
  kf::Text text;
  for (int i = 0; i < repeats; ++i) {
    text += u"Call **the plumber** about the [[Kitchen|kitchen sink]] and pay {= 120 * 2} to the ";
    text += u"plumber. ";
  }
  return text;
}

FindReplaceEngine::EngineSettings settings(bool smartTypography) {
  auto result =
      FindReplaceEngine::EngineSettings::engineBuilt(PrefixMapping::defaultMapping(), false);
  result.smartTypography = smartTypography;
  return result;
}

// Every match baked: two derivations per match plus the directive's own.
void bakeReplacements(benchmark::State& state) {
  const kf::Text text = itemText(int(state.range(0)));
  const auto engineSettings = settings(state.range(1) != 0);
  const std::vector<FindDirective> directives = {
      {.searchTerm = u"plumber", .replacement = u"electrician", .lineNumber = 10},
      {.searchTerm = u"sink", .lineNumber = 11},
  };
  const double allocatedBefore = kestrow::bench::threadStatistic("thread.allocated");
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindReplaceEngine::resolve(
        text, {.itemType = ItemType::task, .lineNumber = 1}, directives, engineSettings));
  }
  // All a resolve allocates, freed or not: the derivations' short-lived tables show here.
  state.counters["allocated_B"] =
      benchmark::Counter(kestrow::bench::threadStatistic("thread.allocated") - allocatedBefore,
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(bakeReplacements)->ArgsProduct({{1, 8}, {0, 1}});

// Display-only: a match inside the math embed's result aborts baking at once.
void displayOnlyReplacements(benchmark::State& state) {
  const kf::Text text = itemText(int(state.range(0)));
  const auto engineSettings = settings(false);
  const std::vector<FindDirective> directives = {
      {.searchTerm = u"120", .replacement = u"x", .lineNumber = 10},
      {.searchTerm = u"plumber", .replacement = u"electrician", .lineNumber = 11},
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindReplaceEngine::resolve(
        text, {.itemType = ItemType::task, .lineNumber = 1}, directives, engineSettings));
  }
}
BENCHMARK(displayOnlyReplacements)->Arg(1)->Arg(8);

}  // namespace
