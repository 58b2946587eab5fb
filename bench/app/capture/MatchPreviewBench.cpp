// One keystroke in the capture bar against a 5,000-line target note: the two resolutions of the
// note (as it is and with the capture appended) run at once, one handed to the shared pool and
// one on the calling thread, as the engine's computation runs them, then the hint. The figure is
// the time from the keystroke's text to its hint, to be read against the 16.7 ms of a frame.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/capture/PrefixDetector.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "bench/support/GeneratedNotes.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainThread.h"

namespace {

using namespace kestrow;
using capture::MatchPreviewEngine;

// What is typed: a completion, a find line with a replacement, a removal and a task.
const std::vector<kf::Text>& captures() {
  static const std::vector<kf::Text> texts{u"- milk", u", the | a", u"_ + the", u"+ call bob"};
  return texts;
}

void matchPreviewKeystroke(benchmark::State& state) {
  kf::markMainThread();
  const auto& mapping = markup::PrefixMapping::defaultMapping();
  const kf::Text note = bench::readGeneratedNote(KESTROW_MATCH_PREVIEW_BENCH_NOTES, 5000);
  const kf::Text& capture = captures()[static_cast<std::size_t>(state.range(0))];
  const capture::PrefixDetector::Result detected =
      capture::PrefixDetector::detect(capture, mapping, {});
  const MatchPreviewEngine::PreviewInputs inputs{
      .noteText = note,
      .combinedText = MatchPreviewEngine::combinedTextOf(note, capture),
      .captureText = capture,
      .detectedType = detected.type,
      .isMixed = detected.isMixed,
      .prefixMapping = mapping};
  const capture::FindCountingSettings findSettings{
      .smartTypography = true, .locale = formatting::TypographyLocale::resolve("en_US")};
  const kf::CancellationToken token;
  for (auto _ : state) {
    const auto combined = MatchPreviewEngine::resolveDetached(inputs.combinedText, mapping, {},
                                                              inputs.parseFlags, token);
    const auto baseline = MatchPreviewEngine::resolvePreviewText(inputs.noteText, mapping, {},
                                                                 inputs.parseFlags, token);
    const auto combinedOutput = combined->join();
    benchmark::DoNotOptimize(
        MatchPreviewEngine::hintFor(*baseline, *combinedOutput, inputs, findSettings));
  }
  state.SetLabel(kf::toUtf8(capture));
}
BENCHMARK(matchPreviewKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
