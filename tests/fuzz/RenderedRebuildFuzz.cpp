// Two arbitrary note texts, split at the first NUL byte, as one note before and after an edit:
// the rendered model rebuilt from the first sync to the second shows what a fresh full build of
// the second shows (section and group ids in order, chunk kinds, item ids per chunk and list
// numbering), and rebuilding the same input again is a quiet skip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/document/ItemNode.h"
#include "platform/base/Fs.h"

namespace {

using kestrow::rendered::NoteRenderInstance;

std::vector<int64_t> shapeOf(const NoteRenderInstance& instance) {
  // One flat list: a marker per level keeps different shapes apart.
  std::vector<int64_t> shape;
  for (const auto& section : instance.sections.get()) {
    shape.push_back(-1);
    shape.push_back(static_cast<int64_t>(std::hash<kf::Text>{}(section->id())));
    for (const auto& group : section->categoryGroups()) {
      shape.push_back(-2);
      shape.push_back(static_cast<int64_t>(std::hash<kf::Text>{}(group->id())));
      for (const auto& chunk : group->chunkNodes()) {
        shape.push_back(-3 - static_cast<int64_t>(chunk.kind));
        for (const auto& item : chunk.items) shape.push_back(static_cast<int64_t>(item->id().raw));
      }
      for (const auto& indexed : group->numbering().indexed) shape.push_back(indexed.looseIndex);
    }
  }
  return shape;
}

NoteRenderInstance::RebuildInput inputOf(const kestrow::sync::SyncResult& result) {
  return {.nodes = result.nodes,
          .document = result.document,
          .footnotePairs = result.footnotePairs,
          .itemsHash = result.nodesHash,
          .renderStructureFold = result.renderStructureFold,
          .touched = result.touched};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::sync::SyncEngine;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const auto before = kf::decodeUtf8File(bytes.substr(0, split), "before.kestrow");
  const auto after = kf::decodeUtf8File(
      split == std::string_view::npos ? std::string_view{} : bytes.substr(split + 1),
      "after.kestrow");
  if (!before || !after) return 0;

  const auto mapping = kestrow::markup::PrefixMapping::defaultMapping();
  SyncEngine engine(
      mapping, [] { return nullptr; }, [] { return nullptr; });
  auto incremental = std::make_shared<NoteRenderInstance>();
  (void)incremental->rebuild(inputOf(engine.syncSynchronous(u"f", *before, {}, {}, std::nullopt)));
  const auto second = engine.syncSynchronous(u"f", *after, {}, {}, std::nullopt);
  (void)incremental->rebuild(inputOf(second));

  auto scratch = std::make_shared<NoteRenderInstance>();
  auto full = inputOf(second);
  full.window = NoteRenderInstance::RebuildWindow::complete();
  if (!scratch->rebuild(full)) std::abort();
  if (shapeOf(*incremental) != shapeOf(*scratch)) std::abort();
  if (incremental->rebuild(inputOf(second))) std::abort();
  return 0;
}
