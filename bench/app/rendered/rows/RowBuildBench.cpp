// The rendered row build on its three roads: a plain line found whole in the render cache (what
// most lines of a note cost when unchanged), a line with a note link (its plain run cached, the
// link built afresh), and a plain line built from nothing (parse, stylize, style).
#include <benchmark/benchmark.h>

#include "app/rendered/rows/RichTextRow.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace {

using namespace kestrow;

struct Fixture {
  sync::RenderCache cache;
  formatting::FakeFontCatalog fonts;
  rendered::test::FakeTextMeasurer measurer;
  rendered::test::FakeMediaPort media;
  themes::SystemColors colors;

  rendered::RowBuildServices services() {
    return {.renderCache = cache,
            .fonts = fonts,
            .measurer = measurer,
            .media = media,
            .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc()),
                      .formatters = {.dateOnly = [](kf::Date) { return kf::Text(); },
                                     .timeOfDay = [](kf::Date) { return kf::Text(); },
                                     .dateAndTime = [](kf::Date) { return kf::Text(); }}},
            .systemColors = &colors};
  }
};

const kf::Text line =
    u"Call *Ann* about the \"quarterly\" numbers -- see `report.pdf` and #f00 notes...";

rendered::RowBuildInputs inputs(kf::Text text) {
  return {.text = std::move(text), .fontSize = 15, .smartTypography = true};
}

void cachedPlainLine(benchmark::State& state) {
  Fixture fixture;
  const auto in = inputs(line);
  (void)rendered::RichTextRow::wholeRowFastPath(in, fixture.services());
  for (auto _ : state) {
    benchmark::DoNotOptimize(rendered::RichTextRow::wholeRowFastPath(in, fixture.services()));
  }
}
BENCHMARK(cachedPlainLine);

void lineWithANoteLink(benchmark::State& state) {
  Fixture fixture;
  auto in = inputs(line + u" [[Project plan]]");
  in.segments.push_back({formatting::NoteLinkSpan{
      .target = u"Project plan",
      .resolution = {formatting::NoteLinkResolution::Resolved{u"Project plan.md"}},
      .sourceRange = {static_cast<int64_t>(line.size()) + 1, 16}}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(rendered::RichTextRow::makeAttributedString(in, fixture.services()));
  }
}
BENCHMARK(lineWithANoteLink);

void uncachedPlainLine(benchmark::State& state) {
  Fixture fixture;
  int64_t counter = 0;
  for (auto _ : state) {
    // A new text every time: nothing is found in either cache level.
    const auto in = inputs(line + kf::toUtf16(std::to_string(counter++)));
    benchmark::DoNotOptimize(rendered::RichTextRow::makeAttributedString(in, fixture.services()));
  }
}
BENCHMARK(uncachedPlainLine);

}  // namespace
