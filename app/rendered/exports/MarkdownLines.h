#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/rendered/RenderedSection.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

class ExportEnvironment;

// One item of the rendered note as one Markdown line in `flavor`, or none for types without a
// line of their own (headings, directives, code, timers, tables, comments, metadata, footnote
// definitions), for empty paragraphs, and for media left out. `ordinal` numbers a numbered
// item (0 where the caller has none). Main thread.
[[nodiscard]] std::optional<kf::Text> itemMarkdown(const document::ItemNode& item, int64_t ordinal,
                                                   RenderedMarkupFlavor flavor,
                                                   const ExportEnvironment& environment);

// The Markdown lines of one category group's chunks. `quoteLike` is whether the group holds
// highlights, quotations or callouts; `baseHeadingLevel` is 1 inside a whole-note export.
[[nodiscard]] std::vector<kf::Text> markdownLines(const std::vector<ChunkValue>& chunks,
                                                  const CategoryGroup& group,
                                                  RenderedMarkupFlavor flavor, bool quoteLike,
                                                  const ExportEnvironment& environment,
                                                  int64_t baseHeadingLevel);

// A table row's cells: its text split by the table format, then the find directives applied to
// each cell with the row's item as the line's identity.
[[nodiscard]] std::vector<kf::Text> resolvedTableRowCells(const document::ItemNode& item,
                                                          markup::TableFormat format,
                                                          const ExportEnvironment& environment);

// The header and data rows of a table block as the Markdown export writes them: the header is
// the columns and the rows are the items after the first without the separator rows of the pipe
// formats, each with the find directives applied (the header with the first item's identity).
// Rows keep the cells they have.
struct ExportTable {
  std::vector<kf::Text> headerCells;
  std::vector<std::vector<kf::Text>> rows;
};
[[nodiscard]] ExportTable splitTable(const ChunkValue& chunk, const ExportEnvironment& environment);
// The table as an export writes it: through the environment's table cells when it has them
// (formulas replaced by their values), else split and find-resolved by `splitTable`.
[[nodiscard]] ExportTable exportedTable(const ChunkValue& chunk,
                                        const ExportEnvironment& environment);

}  // namespace kestrow::rendered
