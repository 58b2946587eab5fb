/*
 * Grows one list of lines from top to bottom and joins it once at the end: front matter if asked
 * for, then for each section its heading and the lines of its groups. Separators are written as
 * empty lines after a block, and later steps look at the last line to decide whether another is
 * needed. Empty lines left over at the end are dropped before joining.
 */
#include "app/rendered/exports/RenderedMarkdown.h"

#include "app/rendered/exports/ExportHelpers.h"
#include "app/rendered/exports/ExportSections.h"
#include "app/rendered/exports/MarkdownLines.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

kf::Text renderedMarkdown(const NoteRenderInstance& instance,
                          const RenderedMarkdownRequest& request,
                          const RenderedExportContext& context) {
  kf::assertMain();
  const ExportEnvironment environment(
      context.settings,
      {.inlineFormattingDisabled = inlineFormattingDisabledOf(instance),
       .vaultURL = context.vaultURL,
       .findDirectives = instance.findDirectives.get(),
       .includeMedia = request.includeMedia},
      context.services);
  const std::vector<RenderedSectionPtr> sections =
      exportSections(instance, request.footnotePolicy, context.settings.prefixMapping);

  std::vector<kf::Text> lines;
  if (!request.metadata.isEmpty() && request.frontMatter) {
    // May give nothing even with metadata present; the text then starts with the first section.
    if (auto front =
            frontMatterLines(request.metadata, *request.frontMatter, request.appendToDailyNote)) {
      lines = std::move(*front);
    }
  }
  const auto& definitions = context.settings.calloutDefinitions;
  for (const RenderedSectionPtr& section : sections) {
    if (const auto& heading = section->heading()) {
      // A group with lines has left its own empty line, so this adds one only after a line with
      // text, and none when the heading opens the text.
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      lines.push_back(u"# " + *heading);
      lines.emplace_back();
    }
    for (const CategoryGroupPtr& group : section->categoryGroups()) {
      const markup::ItemType type = group->type();
      const bool quoteLike = type == markup::ItemType::highlight ||
                             type == markup::ItemType::quotation ||
                             type == markup::ItemType::callout;
      // The Obsidian flavor drops the "## " title of highlight, quotation and callout groups only;
      // their lines are still written below. Other flavors keep the title.
      if (!(quoteLike && request.flavor == RenderedMarkupFlavor::obsidian)) {
        if (const auto title = headerTitle(*group, definitions)) lines.push_back(u"## " + *title);
      }
      std::vector<kf::Text> groupLines =
          markdownLines(group->chunkNodes(), *group, request.flavor, quoteLike, environment, 1);
      if (groupLines.empty()) continue;
      lines.insert(lines.end(), std::make_move_iterator(groupLines.begin()),
                   std::make_move_iterator(groupLines.end()));
      lines.emplace_back();
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return joinedLines(lines);
}

}  // namespace kestrow::rendered
