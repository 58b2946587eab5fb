// The rendered note's rebuild after a one-word edit of a task in a generated 5,000-line note
// (the node swapped into the shown groups, nothing re-chunked), against a full rebuild of the
// same note (find directives, sections, chunks, the merge into the shown objects and the line
// indexes). The ratio of the two is what the in-place refresh saves on every keystroke.
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace {

using namespace kestrow;
using rendered::NoteRenderInstance;

// The generated note without its find lines that carry " @ ": whether such a line reads with
// its location clause depends on the whole text, so a note holding one rebuilds fully on every
// edit, by design, and would measure the full path twice.
kf::Text readNote() {
  std::ifstream in(KESTROW_REBUILD_BENCH_NOTE, std::ios::binary);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(", ") && line.find(" @ ") != std::string::npos) continue;
    text += line;
    text += '\n';
  }
  return kf::toUtf16(text);
}

struct Note {
  sync::SyncResult synced;
  std::vector<rendered::ItemNodePtr> edited;  // one task reworded, the same item identity
};

const Note& note() {
  static const Note built = [] {
    sync::SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    Note note{.synced = engine.syncSynchronous(u"bench", readNote(), {}, {}, std::nullopt)};
    note.edited = note.synced.nodes;
    for (size_t i = note.edited.size() / 2; i < note.edited.size(); ++i) {
      if (note.edited[i]->type() != markup::ItemType::task) continue;
      note.edited[i] = note.edited[i]->withPlainText(note.edited[i]->contentRawText() + u" word");
      break;
    }
    return note;
  }();
  return built;
}

NoteRenderInstance::RebuildInput inputOf(const std::vector<rendered::ItemNodePtr>& nodes,
                                         bool force) {
  const Note& n = note();
  return {.nodes = nodes,
          .document = n.synced.document,
          .footnotePairs = n.synced.footnotePairs,
          .itemsHash = rendered::itemsHashOf(nodes),
          .renderStructureFold = rendered::renderStructureFoldOf(nodes),
          .force = force};
}

void BM_InPlaceRefresh(benchmark::State& state) {
  const Note& n = note();
  auto instance = std::make_shared<NoteRenderInstance>();
  // The editor hands both hashes over with the sync result; they are not part of the rebuild.
  const auto original = inputOf(n.synced.nodes, false);
  const auto edited = inputOf(n.edited, false);
  instance->rebuild(original);
  bool toEdited = true;
  int64_t full = 0;
  for (auto _ : state) {
    full += instance->rebuild(toEdited ? edited : original) ? 1 : 0;
    toEdited = !toEdited;
  }
  state.counters["full"] = static_cast<double>(full);
}

void BM_FullRebuild(benchmark::State& state) {
  const Note& n = note();
  auto instance = std::make_shared<NoteRenderInstance>();
  const auto forced = inputOf(n.synced.nodes, true);
  instance->rebuild(forced);
  for (auto _ : state) benchmark::DoNotOptimize(instance->rebuild(forced));
}

BENCHMARK(BM_InPlaceRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
