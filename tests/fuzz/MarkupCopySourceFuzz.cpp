// An arbitrary note text, synced and rendered, then copied section by section in the
// application's markup, with and without the note's find directives: a copy never ends with a
// line break and is a pure reading (a second copy gives the same text); with no directive, every
// table row copies as its own line, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "app/rendered/RenderedSection.h"
#include "app/rendered/blocks/CopySource.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"
#include "platform/base/Fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow;
  using namespace kestrow::rendered;
  const auto text = kf::decodeUtf8File(std::string_view(reinterpret_cast<const char*>(data), size),
                                       "copy.kestrow");
  if (!text) return 0;

  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const sync::SyncResult result = engine.syncSynchronous(u"f", *text, {}, {}, std::nullopt);
  auto instance = std::make_shared<NoteRenderInstance>();
  (void)instance->rebuild(
      {.nodes = result.nodes, .document = result.document, .footnotePairs = result.footnotePairs});

  const auto locale = formatting::TypographyLocale::from("en_US");
  const ExportSettings settings{.smartTypography = true,
                                .calloutDefinitions = markup::CalloutStore::builtInDefinitions(),
                                .prefixMapping = markup::PrefixMapping::defaultMapping(),
                                .locale = locale,
                                .systemLocale = locale};
  for (const bool withDirectives : {false, true}) {
    const CopySourceContext context = CopySourceContext::make(
        withDirectives ? instance->findDirectives.get() : std::vector<markup::FindDirective>{},
        markup::PrefixMapping::defaultMapping(), settings, false);
    for (const RenderedSectionPtr& section : instance->sections.get()) {
      const kf::Text copy = sectionCopySource(*section, context);
      if (!copy.empty() && copy.back() == u'\n') std::abort();
      if (sectionCopySource(*section, context) != copy) std::abort();
      if (withDirectives) continue;
      for (const CategoryGroupPtr& group : section->categoryGroups()) {
        for (const ChunkValue& chunk : group->chunkNodes()) {
          if (chunk.kind != ChunkValue::Kind::tableBlock) continue;
          for (const ItemNodePtr& row : chunk.items) {
            if (tableRowCopySource(*row, chunk.format, context) != row->contentRawText()) {
              std::abort();
            }
          }
        }
      }
    }
  }
  return 0;
}
