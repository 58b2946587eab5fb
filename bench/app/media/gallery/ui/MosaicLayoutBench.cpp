// What a gallery of 1,000 tiles costs: the mosaic laid out once at one width, and a height
// request at that width answered again (the toolkit asks many times per frame).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "app/media/gallery/MosaicLayoutEngine.h"
#include "app/media/gallery/ui/MosaicLayout.h"

namespace {

using namespace kestrow::media::gallery;

constexpr int tiles = 1'000;
constexpr double width = 900;

std::vector<double> ratios() {
  // Landscape, square and runs of portraits, as photos from a phone mix them.
  const double pattern[] = {1.5, 0.75, 0.6, 1.0, 1.78, 0.56, 0.66, 1.33};
  std::vector<double> made;
  made.reserve(tiles);
  for (int i = 0; i < tiles; ++i) made.push_back(pattern[i % 8]);
  return made;
}

void layoutThousandTiles(benchmark::State& state) {
  const auto list = ratios();
  const MosaicTuning tuning = MosaicTuning::forMediaMaxHeight(400);
  for (auto _ : state) benchmark::DoNotOptimize(MosaicLayoutEngine::layout(list, tuning, width));
}
BENCHMARK(layoutThousandTiles)->Unit(benchmark::kMicrosecond);

void thousandMeasuresAtOneWidth(benchmark::State& state) {
  if (!gtk_init_check()) {
    state.SkipWithError("needs a display");
    return;
  }
  Gtk::init_gtkmm_internals();
  auto mosaic = std::make_unique<ui::MosaicLayout>(MosaicTuning::forMediaMaxHeight(400));
  mosaic->setAspectRatios(ratios());
  int minimum = 0;
  int natural = 0;
  int baseline = -1;
  mosaic->measure(Gtk::Orientation::VERTICAL, static_cast<int>(width), minimum, natural, baseline,
                  baseline);
  for (auto _ : state) {
    for (int i = 0; i < 1'000; ++i) {
      mosaic->measure(Gtk::Orientation::VERTICAL, static_cast<int>(width), minimum, natural,
                      baseline, baseline);
      benchmark::DoNotOptimize(natural);
    }
  }
}
BENCHMARK(thousandMeasuresAtOneWidth)->Unit(benchmark::kMicrosecond);

}  // namespace
