// An arbitrary note text, synced and rendered, then exported as Markdown in every flavour and as
// HTML: each export is a pure reading of the instance (a second export gives the same text and
// the shown sections stay the same objects), Markdown never ends in a line feed, and no text of
// the note reaches the HTML unescaped ("<script" never appears).
//
// Input: a flags byte, then the note (UTF-8). Each export builds its own parser, the cost of an
// input: the flags choose one setting of smart typography and of footnotes (shown or lowered)
// and the flavour whose export is repeated, rather than every combination on every input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "app/rendered/exports/RenderedHTML.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/markup/CalloutStore.h"
#include "platform/base/Fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow;
  using namespace kestrow::rendered;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  // Longer notes repeat what shorter ones reach, at a cost that grows with their length.
  constexpr size_t maxNoteBytes = 4096;
  const auto text = kf::decodeUtf8File(
      std::string_view(reinterpret_cast<const char*>(data) + 1, std::min(size - 1, maxNoteBytes)),
      "export.kestrow");
  if (!text) return 0;

  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  const sync::SyncResult result = engine.syncSynchronous(u"f", *text, {}, {}, std::nullopt);
  auto instance = std::make_shared<NoteRenderInstance>();
  (void)instance->rebuild(
      {.nodes = result.nodes, .document = result.document, .footnotePairs = result.footnotePairs});
  const std::vector<RenderedSectionPtr> shown = instance->sections.get();

  const auto locale = formatting::TypographyLocale::from("en_US");
  const bool smart = (flags & 1) != 0;
  const int repeatedFlavor = (flags >> 2) % 6;
  {
    const RenderedExportContext context{
        .settings = {.smartTypography = smart,
                     .calloutDefinitions = markup::CalloutStore::builtInDefinitions(),
                     .prefixMapping = markup::PrefixMapping::defaultMapping(),
                     .lockedTypes = {},
                     .blocksDisabled = false,
                     .allowRemoteMedia = !smart,
                     .locale = locale,
                     .systemLocale = locale},
        .vaultURL = std::filesystem::path("/vault"),
        .services = {.mathInputConvention = math::MathInputConvention::canonical}};
    {
      const auto policy = (flags & 2) != 0 ? interchange::FootnoteLoweringPolicy::gfmReference()
                                           : interchange::FootnoteLoweringPolicy::passthrough();
      for (int flavor = 0; flavor <= 5; ++flavor) {
        const RenderedMarkdownRequest request{.flavor = static_cast<RenderedMarkupFlavor>(flavor),
                                              .includeMedia = flavor % 2 == 0,
                                              .footnotePolicy = policy};
        const kf::Text markdown = renderedMarkdown(*instance, request, context);
        if (!markdown.empty() && markdown.back() == u'\n') std::abort();
        if (flavor == repeatedFlavor && renderedMarkdown(*instance, request, context) != markdown) {
          std::abort();
        }
      }
      const kf::Text html = renderedHTML(*instance, policy, context);
      if (html.find(u"<script") != kf::Text::npos) std::abort();
      if (renderedHTML(*instance, policy, context) != html) std::abort();
    }
  }
  if (instance->sections.get() != shown || instance->rebuildGeneration.get() != 0) std::abort();
  return 0;
}
