// Opening a long note: the tree built from the note's text, as a cold load does. The tree is
// dropped outside the timing, so the figure is the build alone.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "core/document/DocumentBuilder.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Fs.h"

namespace {

namespace document = kestrow::document;
namespace markup = kestrow::markup;

const document::DocumentBuilder& builder() {
  static const document::DocumentBuilder instance(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  return instance;
}

void BM_BuildNote(benchmark::State& state) {
  const kf::Text text =
      kf::readTextFile(std::string(KESTROW_DOCUMENT_MEMORY_NOTES) + "/generated-" +
                       std::to_string(state.range(0)) + ".kestrow")
          .value_or(kf::Text());
  if (text.empty()) {
    state.SkipWithError("the generated note is missing");
    return;
  }
  for (auto _ : state) {
    auto tree = builder().build(text, document::DocumentID{u"bench"});
    benchmark::DoNotOptimize(tree.get());
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BuildNote)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
