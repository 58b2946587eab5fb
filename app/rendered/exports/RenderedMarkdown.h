#pragma once

#include <filesystem>
#include <optional>

#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "core/interchange/FootnoteLoweringPolicy.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

class NoteRenderInstance;

// What a Markdown export asks for beyond the note itself. The application's own copies use the
// defaults: plain, with media, no front matter, footnotes as the pane shows them.
struct RenderedMarkdownRequest {
  RenderedMarkupFlavor flavor = RenderedMarkupFlavor::plain;
  bool includeMedia = true;
  markup::MetadataValues metadata;  // for the front matter
  std::optional<FrontMatterOptions> frontMatter;
  bool appendToDailyNote = false;
  interchange::FootnoteLoweringPolicy footnotePolicy =
      interchange::FootnoteLoweringPolicy::passthrough();
};

// Where an export of a render instance reads what the instance does not hold.
struct RenderedExportContext {
  ExportSettings settings;
  std::optional<std::filesystem::path> vaultURL;  // media paths resolve against it
  ExportServices services;
};

// The rendered note as one Markdown text: the front matter, "# " per headed section, "## " per
// titled group and the lines of every group, blank lines between them, no final line feed.
// Changes nothing in the instance. Main thread.
[[nodiscard]] kf::Text renderedMarkdown(const NoteRenderInstance& instance,
                                        const RenderedMarkdownRequest& request,
                                        const RenderedExportContext& context);

}  // namespace kestrow::rendered
