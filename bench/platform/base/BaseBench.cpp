/*
 * Times conversion between UTF-8 and UTF-16 in both directions over one sample of a thousand
 * identical lines with accents and an emoji, built before the timed loop so that its construction
 * isn't measured.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "platform/base/Text.h"

namespace {

std::string sampleUtf8() {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "- [ ] Crème brûlée for the team 🍮\n";
  return text;
}

void utf8ToUtf16(benchmark::State& state) {
  const std::string text = sampleUtf8();
  for (auto _ : state) benchmark::DoNotOptimize(kf::toUtf16(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(utf8ToUtf16);

void utf16ToUtf8(benchmark::State& state) {
  const kf::Text text = kf::toUtf16(sampleUtf8());
  for (auto _ : state) benchmark::DoNotOptimize(kf::toUtf8(text));
}
BENCHMARK(utf16ToUtf8);

}  // namespace
