// A 50,000-line note as 50 sections of loose lines: the line maps built from every unit against
// those moved from the last plan after one section was planned again (a Return in it, or a
// letter), the others kept.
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

const RenderedSection* sectionOfUnit(const RenderedFlatUnit& unit) {
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) return slice->section.get();
  if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) return heading->section.get();
  return nullptr;
}

struct NotePlan {
  std::vector<RenderedFlatUnit> plan;
  std::vector<MovedUnits> moved;
  std::vector<PlanRange> planned;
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
    size_t begin = 0;
    while (begin < plan.size() && sectionOfUnit(plan[begin]) != sections[3].get()) ++begin;
    size_t end = begin;
    while (end < plan.size() && sectionOfUnit(plan[end]) == sections[3].get()) ++end;
    moved = {{.begin = 0, .end = static_cast<int64_t>(begin)},
             {.begin = static_cast<int64_t>(end), .end = static_cast<int64_t>(plan.size())}};
    planned = {{.begin = begin, .end = end}};
  }
};

void buildFromEveryUnit(benchmark::State& state) {
  const NotePlan note;
  for (auto _ : state) benchmark::DoNotOptimize(buildLineMaps(note.plan));
}
BENCHMARK(buildFromEveryUnit)->Unit(benchmark::kMicrosecond);

void moveAfterOneSectionPlannedAgain(benchmark::State& state) {
  const NotePlan note;
  for (auto _ : state) {
    // The copy is left out of the time: the maps move in place.
    state.PauseTiming();
    PaneLineMaps maps = note.maps;
    state.ResumeTiming();
    moveLineMaps(maps, note.moved, note.planned, note.plan);
    benchmark::DoNotOptimize(maps);
  }
}
BENCHMARK(moveAfterOneSectionPlannedAgain)->Unit(benchmark::kMicrosecond);

// A letter in the fourth section: its units are planned again on the lines they showed, every
// other unit stays in place, and the maps read the entries of the units replaced from themselves
// before the new units take over their places.
void letterInOneSectionPlannedAgain(benchmark::State& state) {
  const NotePlan note;
  for (auto _ : state) {
    state.PauseTiming();
    PaneLineMaps maps = note.maps;
    state.ResumeTiming();
    const LineUnitIndex replaced = maps.lineUnits.entriesOfUnits(note.planned);
    moveLineMaps(maps, note.moved, note.planned, note.plan, &replaced);
    benchmark::DoNotOptimize(maps);
  }
}
BENCHMARK(letterInOneSectionPlannedAgain)->Unit(benchmark::kMicrosecond);

}  // namespace
