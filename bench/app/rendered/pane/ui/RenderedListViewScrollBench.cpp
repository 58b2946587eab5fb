// Scrolls the rendered list through 100 viewport steps over a 5,000-line and a 50,000-line
// note (slices of 20 lines, fake bodies of a fixed height): the rows realised per step and the
// time per step should not depend on the note's length. Needs a display (run under xvfb-run).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>

#include "app/rendered/pane/ui/RenderedListView.h"

namespace {

using namespace kestrow::rendered;

constexpr int64_t linesPerUnit = 20;
constexpr int viewportWidth = 700;
constexpr int viewportHeight = 900;
constexpr int steps = 100;

class FixedUnits : public ListLayoutDataSource {
 public:
  explicit FixedUnits(int64_t count) : count_(count) {}
  int64_t unitCount() const override { return count_; }
  double spacingBeforeItem(int64_t) const override { return 6; }
  // Comes to 512, above the 480 a FakeCell reports, so estimated and measured heights differ for
  // every unit.
  double estimatedHeightForItem(int64_t) const override { return 20 * 25.6; }
  bool itemStartsWithSectionHeading(int64_t) const override { return false; }
  std::optional<uint64_t> sectionOfItem(int64_t) const override { return 1; }

 private:
  int64_t count_;
};

class FakeCell : public ListCell {
 public:
  FakeCell() {
    set_layout_manager(Gtk::BinLayout::create());
    body_.set_size_request(-1, 480);
    body_.set_parent(*this);
  }
  // GTK 4 expects a custom widget to unparent its children before it is finalized.
  ~FakeCell() override { body_.unparent(); }
  double preferredHeight(double, double) override { return 480; }
  void setItem(std::optional<int64_t>) override {}

 private:
  Gtk::Box body_;
};

class FakeCells : public ListCellSource {
 public:
  std::unique_ptr<ListCell> makeCell(int64_t) override { return std::make_unique<FakeCell>(); }
  // The cell arrives by value and is destroyed on return, so none is pooled and makeCell builds a
  // new one each time.
  void releaseCell(int64_t, std::unique_ptr<ListCell>) override {}
};

void scrollNote(benchmark::State& state) {
  // Unlike gtk_init, this returns false without a display instead of ending the process, so the
  // benchmark can be skipped.
  if (!gtk_init_check()) {
    state.SkipWithError("needs a display");
    return;
  }
  // The check above initialises only the C library; gtkmm's wrapper types must be registered
  // before the first widget is made.
  Gtk::init_gtkmm_internals();
  const int64_t lines = state.range(0);
  // 5,000 lines give 250 units, 50,000 give 2,500.
  FixedUnits units(lines / linesPerUnit);
  RenderedListLayout layout;
  layout.dataSource = &units;
  FakeCells cells;
  auto list = std::make_unique<RenderedListView>(layout, cells);
  const Gtk::Allocation allocation(0, 0, viewportWidth, viewportHeight);
  list->size_allocate(allocation, -1);

  int64_t realised = 0;
  int64_t measuredSteps = 0;
  for (auto _ : state) {
    // Read again on each pass, since the total can change as heights are measured. The last step
    // stops at 99/100 of the span, just short of the bottom.
    const double span = layout.totalContentHeight() - viewportHeight;
    for (int step = 0; step < steps; ++step) {
      list->scrollTo(span * step / steps);
      // No main loop runs here, so the allocation is made by hand after each scroll.
      list->size_allocate(allocation, -1);
      realised += static_cast<int64_t>(list->realizedItems().size());
      ++measuredSteps;
    }
  }
  state.SetItemsProcessed(measuredSteps);
  state.counters["rowsPerStep"] = static_cast<double>(realised) / measuredSteps;
  // The inverted rate is seconds per step: 1,000 steps in 2 s give 0.002.
  state.counters["timePerStep"] =
      benchmark::Counter(static_cast<double>(measuredSteps),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  list.reset();
}

BENCHMARK(scrollNote)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace
