/*
 * Renders a section, chunk or item to HTML through the note's export code. Each entry point builds
 * a fresh export environment from the current application settings and the view's context, so a
 * settings change shows in the next copy. Section and chunk come back as lines to be joined; an
 * item's result is passed on as it is.
 */
#include "app/rendered/section/ui/CopyHTML.h"

#include <vector>

#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/RenderedHTML.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered::ui {

namespace {

ExportInputs copyExportInputs(const SectionEnvironment& environment) {
  const RenderContext& context = environment.context;
  // Without settings in the context, inline formatting counts as enabled.
  return {.inlineFormattingDisabled =
              context.settings != nullptr && context.settings->inlineFormattingDisabled.get(),
          .vaultURL = context.vaultURL,
          .findDirectives = context.findDirectives,
          .includeMedia = true};
}

// No lines gives none rather than an empty text. The separator goes in once something is written,
// so "a", "", "b" keeps its blank line while a leading empty line leaves no newline.
std::optional<kf::Text> joinedHTML(const std::vector<kf::Text>& lines) {
  if (lines.empty()) return std::nullopt;
  kf::Text html;
  for (const kf::Text& line : lines) {
    if (!html.empty()) html += u'\n';
    html += line;
  }
  return html;
}

}  // namespace

std::optional<kf::Text> sectionCopyHTML(const RenderedSection& section,
                                        const SectionEnvironment& environment) {
  const ExportEnvironment exports(ExportSettings::current(), copyExportInputs(environment));
  return joinedHTML(sectionHTMLLines(section, exports));
}

std::optional<kf::Text> chunkCopyHTML(const ChunkValue& chunk, const CategoryGroup& group,
                                      const SectionEnvironment& environment) {
  const ExportEnvironment exports(ExportSettings::current(), copyExportInputs(environment));
  return joinedHTML(htmlLines({chunk}, group, exports, 1));
}

std::optional<kf::Text> itemCopyHTML(const document::ItemNode& item,
                                     const SectionEnvironment& environment) {
  const ExportEnvironment exports(ExportSettings::current(), copyExportInputs(environment));
  return itemHTML(item, exports);
}

}  // namespace kestrow::rendered::ui
