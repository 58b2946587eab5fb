// A 50,000-line note as slices of 20 loose lines: a full layout (every chunk estimated, every
// top computed) against the relayout after one edited line (its unit estimated again and the
// new height patched in, the tops below it shifted).
#include <vector>

#include <benchmark/benchmark.h>

#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/pane/SectionHeightEstimator.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace {

using namespace kestrow::rendered;

constexpr int64_t lineCount = 50'000;
constexpr int64_t linesPerUnit = 20;

class NoteUnits : public ListLayoutDataSource {
 public:
  std::vector<std::vector<ChunkValue>> units;
  NodeHeightInputs inputs{.contentWidth = 640};

  NoteUnits() {
    units.resize(lineCount / linesPerUnit);
    for (int64_t line = 0; line < lineCount; ++line) {
      units[static_cast<size_t>(line / linesPerUnit)].push_back(
          ChunkValue::makeLoose(test::makeItem({.line = line})));
    }
  }
  int64_t unitCount() const override { return static_cast<int64_t>(units.size()); }
  double spacingBeforeItem(int64_t) const override { return 12; }
  double estimatedHeightForItem(int64_t i) const override {
    double height = 0;
    for (const auto& chunk : units[static_cast<size_t>(i)]) {
      height += estimateNodeHeight(chunk, inputs) + 8;
    }
    return height;
  }
  bool itemStartsWithSectionHeading(int64_t) const override { return false; }
  std::optional<uint64_t> sectionOfItem(int64_t) const override { return 1; }
};

struct Note {
  NoteUnits units;
  RenderedListLayout layout;
  Note() {
    layout.dataSource = &units;
    layout.viewportWidthProvider = [] { return 700.0; };
    layout.prepareLayout();
  }
};

void fullLayout(benchmark::State& state) {
  Note note;
  for (auto _ : state) {
    note.layout.needsRebuild = true;
    note.layout.rebuildLayout();
    benchmark::DoNotOptimize(note.layout.totalContentHeight());
  }
}
BENCHMARK(fullLayout);

void relayoutAfterOneEditedLine(benchmark::State& state) {
  Note note;
  const int64_t edited = note.units.unitCount() / 3;  // a line a third of the way down
  double grow = 1;
  for (auto _ : state) {
    grow = -grow;  // alternate so the lists do not drift
    const double height = note.units.estimatedHeightForItem(edited) + grow;
    benchmark::DoNotOptimize(note.layout.invalidationContextForPreferredHeight(edited, height));
    note.layout.rebuildLayout();  // the next pass: an early return
  }
}
BENCHMARK(relayoutAfterOneEditedLine);

}  // namespace
