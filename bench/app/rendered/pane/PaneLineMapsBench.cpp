// A 50,000-line note as 50 sections of loose lines: the line maps built from every unit against
// those moved from the last plan after one section was planned again (a Return in it), the
// others kept.
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/rendered/pane/PaneLineMaps.h"
#include "app/rendered/pane/SectionSlicePlanner.h"
#include "platform/base/Text.h"
#include "tests/app/rendered/pane/PaneTestSections.h"

namespace {

using namespace kestrow::rendered;

constexpr int64_t sectionCount = 50;
constexpr int64_t linesPerSection = 1000;

struct NotePlan {
  std::vector<RenderedFlatUnit> plan;
  std::vector<KeptUnit> kept;
  PaneLineMaps maps;

  NotePlan() {
    std::vector<RenderedSectionPtr> sections;
    for (int64_t s = 0; s < sectionCount; ++s) {
      const int64_t line = s * (linesPerSection + 1);
      const kf::Text id = u"s" + kf::toUtf16(std::to_string(s));
      sections.push_back(test::makeSection(
          id, id, line, {test::makeGroup(u"g" + id, test::looseRun(linesPerSection, line + 1))}));
    }
    planSectionSlices(sections, {}, {}, plan);
    maps = buildLineMaps(plan);
    // The units of the fourth section are planned again; the others stay where they are.
    kept.resize(plan.size());
    for (size_t u = 0; u < plan.size(); ++u) {
      const auto* slice = std::get_if<RenderedSectionSlice>(&plan[u]);
      const auto* heading = std::get_if<SectionHeadingUnit>(&plan[u]);
      const RenderedSection* section = slice     ? slice->section.get()
                                       : heading ? heading->section.get()
                                                 : nullptr;
      if (section != sections[3].get()) kept[u] = {.index = static_cast<int64_t>(u)};
    }
  }
};

void buildFromEveryUnit(benchmark::State& state) {
  const NotePlan note;
  for (auto _ : state) benchmark::DoNotOptimize(buildLineMaps(note.plan));
}
BENCHMARK(buildFromEveryUnit)->Unit(benchmark::kMicrosecond);

void moveAfterOneSectionPlannedAgain(benchmark::State& state) {
  const NotePlan note;
  for (auto _ : state) benchmark::DoNotOptimize(moveLineMaps(note.maps, note.kept, note.plan));
}
BENCHMARK(moveAfterOneSectionPlannedAgain)->Unit(benchmark::kMicrosecond);

}  // namespace
