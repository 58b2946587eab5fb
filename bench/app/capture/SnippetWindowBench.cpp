// The capture bar's snippet of a 5,000-line target note: the cold computation (a fresh build
// of the note, its sections and the window), and a keystroke that finds the note unchanged and
// reuses the outcome. Both run on the main thread between two frames of typing.
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "bench/support/GeneratedNotes.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"

namespace {

using namespace kestrow;

class BenchSources final : public capture::SnippetSources {
 public:
  explicit BenchSources(kf::Text text) : text_(std::move(text)) {}
  [[nodiscard]] bool isAvailable() const override { return true; }
  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const override {
    return kf::Text(u"Long");
  }
  [[nodiscard]] std::optional<NoteRecord> noteRecord(const kf::Text&) const override {
    return NoteRecord{.title = u"Long", .updatedAt = kf::Date{1}};
  }
  kf::Task<kf::Expected<kf::Text, std::string>> noteText(kf::Text) override { co_return text_; }
  [[nodiscard]] capture::SnippetLayoutInputs layoutInputs(const kf::Text&) const override {
    return {};
  }
  [[nodiscard]] std::optional<Observation> observation() override { return std::nullopt; }
  [[nodiscard]] resolution::NoteLinkResolving* noteLinkResolver() override { return nullptr; }

 private:
  kf::Text text_;
};

void snippetWindowCold(benchmark::State& state) {
  kf::markMainThread();
  const kf::Text note = bench::readGeneratedNote(KESTROW_SNIPPET_BENCH_NOTES, 5000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture::computeSnippetWindow(
        note, markup::PrefixMapping::defaultMapping(), 5, {}, {}));
  }
}
BENCHMARK(snippetWindowCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void snippetWindowCachedKeystroke(benchmark::State& state) {
  kf::markMainThread();
  const kf::Text note = bench::readGeneratedNote(KESTROW_SNIPPET_BENCH_NOTES, 5000);
  const auto model =
      capture::SnippetPreviewViewModel::create(std::make_shared<BenchSources>(note));
  model->update(u"+ a", markup::PrefixMapping::defaultMapping(), {});
  kf::FakeMainLoopClock::settle();
  for (auto _ : state) {
    model->update(u"+ ab", markup::PrefixMapping::defaultMapping(), {});
    kf::FakeMainLoopClock::settle();
  }
  if (model->computationCount() != 1) state.SkipWithError("the outcome was not reused");
}
BENCHMARK(snippetWindowCachedKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
