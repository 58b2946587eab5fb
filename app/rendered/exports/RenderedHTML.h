#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/rendered/RenderedSection.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "core/interchange/FootnoteLoweringPolicy.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

class ExportEnvironment;
class NoteRenderInstance;

// The rendered note as an HTML fragment (no document, head or stylesheet): "<h1>" per headed
// section, "<h2>" per titled group and the lines of every group, joined by line feeds. With
// "allowRemoteMedia" off, web media become links, so nothing that shows or prints the fragment
// fetches them. Changes nothing in the instance. Main thread.
[[nodiscard]] kf::Text renderedHTML(const NoteRenderInstance& instance,
                                    const interchange::FootnoteLoweringPolicy& policy,
                                    const RenderedExportContext& context);

// One section as the whole-note HTML writes it: "<h1>" for its heading, "<h2>" per titled
// group, then the group's lines.
[[nodiscard]] std::vector<kf::Text> sectionHTMLLines(const RenderedSection& section,
                                                     const ExportEnvironment& environment);

// The HTML lines of one group's chunks; a run of loose bullets, tasks or numbered items is one
// list, which a link or note preview between items does not close. `baseHeadingLevel` is 1
// inside a whole-note export.
[[nodiscard]] std::vector<kf::Text> htmlLines(const std::vector<ChunkValue>& chunks,
                                              const CategoryGroup& group,
                                              const ExportEnvironment& environment,
                                              int64_t baseHeadingLevel);

// One item as one HTML line; none for types without an HTML form and empty paragraphs.
[[nodiscard]] std::optional<kf::Text> itemHTML(const document::ItemNode& item,
                                               const ExportEnvironment& environment);

}  // namespace kestrow::rendered
