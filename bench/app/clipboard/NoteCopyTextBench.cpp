// The copy text of a whole generated 5,000-line note in Markdown and in HTML (the Markdown text
// the HTML flavour is made from), built from the rendered sections as the note copy command
// builds it: every item resolved for display, blocks and tables evaluated, numbered per level.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/clipboard/copytext/NoteCopyText.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "platform/base/Defaults.h"
#include "platform/base/Text.h"

namespace {

using namespace kestrow;

kf::Text readNote() {
  std::ifstream in(KESTROW_COPY_BENCH_NOTE, std::ios::binary);
  return kf::toUtf16(std::string(std::istreambuf_iterator<char>(in), {}));
}

struct RenderedNote {
  sync::SyncResult synced;
  std::shared_ptr<rendered::NoteRenderInstance> instance;
};

const RenderedNote& note() {
  static const RenderedNote built = [] {
    // The copies read the settings store: an empty one of their own, as on a fresh install.
    char folder[] = "/tmp/kestrow-copy-bench-XXXXXX";
    if (mkdtemp(folder) != nullptr) kf::Defaults::setStorageFolder(folder);
    sync::SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    RenderedNote note{.synced = engine.syncSynchronous(u"bench", readNote(), {}, {}, std::nullopt),
                      .instance = std::make_shared<rendered::NoteRenderInstance>()};
    (void)note.instance->rebuild({.nodes = note.synced.nodes,
                                  .document = note.synced.document,
                                  .footnotePairs = note.synced.footnotePairs});
    return note;
  }();
  return built;
}

void noteCopy(benchmark::State& state, rendered::CopyFormat format) {
  const RenderedNote& rendered = note();
  size_t length = 0;
  for (auto _ : state) {
    const kf::Text text = clipboard::noteCopyText(rendered.instance->sections.get(),
                                                  rendered.instance->findDirectives.get(),
                                                  /*vault=*/std::nullopt, format);
    length = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["characters"] = static_cast<double>(length);
}

void BM_NoteCopyTextMarkdown(benchmark::State& state) {
  noteCopy(state, rendered::CopyFormat::markdown);
}
void BM_NoteCopyTextHTML(benchmark::State& state) { noteCopy(state, rendered::CopyFormat::html); }

BENCHMARK(BM_NoteCopyTextMarkdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteCopyTextHTML)->Unit(benchmark::kMillisecond);

}  // namespace
