#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/settings/CopyFormat.h"
#include "core/markup/FindDirective.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Text.h"

namespace kestrow::rendered::tables::TableFormulaSourceProjector {
struct Cell;
}

// The copy text of a table block. Cells are resolved as the table view resolves them (find
// directives baked in, formulas projected to their results), then lowered for the target:
// note links, media and math embeds become Markdown or plain text. Main thread.
namespace kestrow::clipboard {

using rendered::CopyFormat;
using rendered::ItemNodePtr;
using rendered::TableCopyFormat;
using TableCell = rendered::tables::TableFormulaSourceProjector::Cell;

// The table in `tableCopyFormat`: `kestrow` the rows as written (formulas kept), `markdown` the
// same rows lowered to Markdown, `csv`, `tsv`, `semicolon` and `html` the results as plain text;
// these write no name. `matchDocument` follows `format`: plain text the name and tab-separated
// results; Markdown the name line ("##", "###" when `deeper`) and a pipe table of the sources;
// the rich formats the same with the results; the application's markup the block as written.
// Only data rows are fitted to the column count; the header keeps all its cells.
[[nodiscard]] kf::Text tableBlockCopyText(
    const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
    const std::optional<kf::Text>& name, markup::TableFormat tableFormat,
    TableCopyFormat tableCopyFormat, bool deeper,
    const std::vector<markup::FindDirective>& findDirectives,
    const std::optional<std::filesystem::path>& vaultURL, CopyFormat format);

// One data row fitted to the columns: each cell's source with the find directives baked in
// (formulas as written), "" for a missing cell, cells past the last column dropped.
[[nodiscard]] std::vector<kf::Text> tableRowBakedSources(const std::vector<TableCell>& cells,
                                                         const std::vector<kf::Text>& columns);
// The same with each formula replaced by its result.
[[nodiscard]] std::vector<kf::Text> tableRowProjectedSources(const std::vector<TableCell>& cells,
                                                             const std::vector<kf::Text>& columns);

}  // namespace kestrow::clipboard
