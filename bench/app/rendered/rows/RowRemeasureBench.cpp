// A 5,000-line note laid out at the pane's width, one line edited, laid out again: only the
// edited row is measured again, since every other row keeps its string and the heights kept with
// it. Reported: the rows measured per pass ("remeasured") and how many times faster the pass is
// than measuring every row afresh ("speedup"), both timed in the same run with real Pango
// layouts.
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/rendered/rows/RenderKeys.h"
#include "app/rendered/rows/RichTextRowModel.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace {

using namespace kestrow;
using rendered::RichTextRowModel;

constexpr int lineCount = 5000;
constexpr double paneWidth = 640;

// Counts the layouts made for heights.
class CountingMeasurer final : public rendered::TextMeasurer {
 public:
  platform::PangoTextMeasurer pango;
  mutable int64_t heights = 0;
  [[nodiscard]] rendered::FontMetrics metrics(const formatting::Font& font) const override {
    return pango.metrics(font);
  }
  [[nodiscard]] double width(kf::TextView text, const formatting::Font& font) const override {
    return pango.width(text, font);
  }
  [[nodiscard]] double height(const rendered::RowText& text, double width,
                              bool singleLine) const override {
    ++heights;
    return pango.height(text, width, singleLine);
  }
};

kf::Text lineText(int index, int edit) {
  return kf::toUtf16("Line " + std::to_string(index) +
                     " of the *note*, with enough words to wrap " +
                     "once or twice at the pane's width when the font is fifteen points" +
                     (edit > 0 ? " (edit " + std::to_string(edit) + ")" : std::string()));
}

void editOneLineOf5000(benchmark::State& state) {
  sync::RenderCache cache;
  formatting::FakeFontCatalog fonts;
  CountingMeasurer measurer;
  rendered::test::FakeMediaPort media;
  themes::SystemColors colors;
  const rendered::RowLiveServices services{
      .build = {
          .renderCache = cache,
          .fonts = fonts,
          .measurer = measurer,
          .media = media,
          .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc()), .formatters = {}},
          .systemColors = &colors}};
  const rendered::RowEnvironment environment{.fontSize = 15, .smartTypography = true};

  std::vector<std::unique_ptr<RichTextRowModel>> rows;
  rows.reserve(lineCount);
  for (int i = 0; i < lineCount; ++i) {
    rows.push_back(std::make_unique<RichTextRowModel>(services));
    rows.back()->update({.text = lineText(i, 0), .itemLineNumber = i}, environment);
    benchmark::DoNotOptimize(rows.back()->height(paneWidth));
  }

  // The baseline: every row measured afresh, in this run (the mean of three rounds, as the
  // machine's load varies).
  const auto fullStart = std::chrono::steady_clock::now();
  for (int round = 0; round < 3; ++round) {
    for (const auto& row : rows) {
      benchmark::DoNotOptimize(
          rendered::measureRowHeight(row->string()->text(), paneWidth, false, measurer));
    }
  }
  const double fullSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - fullStart).count() / 3;

  // Each pass edits one more line; earlier edits stay, as they do in a note being written.
  // The values the section views hold for their rows.
  std::vector<rendered::RowItemValues> items;
  items.reserve(lineCount);
  for (int i = 0; i < lineCount; ++i)
    items.push_back({.text = lineText(i, 0), .itemLineNumber = i});
  int edit = 0;
  int64_t remeasured = 0;
  double passSeconds = 0;
  for (auto _ : state) {
    ++edit;
    const int edited = (edit * 37) % lineCount;
    items[edited].text = lineText(edited, edit);
    const int64_t before = measurer.heights;
    const auto passStart = std::chrono::steady_clock::now();
    for (int i = 0; i < lineCount; ++i) {
      rows[i]->update(items[i], environment);
      benchmark::DoNotOptimize(rows[i]->height(paneWidth));
    }
    passSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - passStart).count();
    remeasured += measurer.heights - before;
  }
  const auto passes = static_cast<double>(state.iterations());
  state.counters["remeasured"] = static_cast<double>(remeasured) / passes;
  state.counters["speedup"] = fullSeconds / (passSeconds / passes);
}
BENCHMARK(editOneLineOf5000)->Unit(benchmark::kMillisecond);

}  // namespace
