#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/rendered/rows/RichTextRow.h"
#include "app/rendered/rows/RowText.h"
#include "app/rendered/tables/TableBlockRepresentable.h"
#include "app/rendered/tables/TableCellMediaStrings.h"
#include "app/rendered/tables/TableRenderCache.h"
#include "app/rendered/tables/TableStyle.h"
#include "core/formatting/AttributedText.h"
#include "platform/base/Date.h"
#include "platform/base/Rgba.h"

// The strings a table's cells show: each cell's text in its row kind's font and colour, built
// as rendered rows build theirs in table-cell mode (plain cells through the shared render
// cache), with pictures sized to their column, formula error markers, replacement colouring and
// find highlights. The measuring build shares the cell build. Main thread.
namespace kestrow::rendered::tables {

// What the cell builds read besides their inputs.
struct TableCellTextServices {
  RowBuildServices rows;
  TableCellMediaServices media;
};

// One cell's build: text and segments from the cell, the row kind's font and colours, the
// optional timer inputs and the media inputs.
struct TableCellTextBuild {
  const TableCellInlineResolver::Cell* cell = nullptr;  // required
  const TableStyle* style = nullptr;                    // required
  double fontSize = 13;
  std::optional<double> fontWeight;
  kf::Rgba textColor;
  kf::Rgba defaultTextColor;
  kf::Rgba linkColor;
  kf::Rgba secondaryColor;
  kf::Rgba errorColor;
  const themes::Theme* theme = nullptr;
  std::optional<kf::Date> timerNow;
  std::function<std::optional<kf::Date>(kf::TextView content)> timerStartDate;
  std::optional<std::string> timerVaultPath;
  int64_t lineNumber = 0;
  // The provider is installed only when the snapshot has a cache signature.
  const TableCellMediaSnapshot* mediaSnapshot = nullptr;
  TableCellMediaSizing sizing{TableCellMediaSizing::InlineBox{}};
};

struct TableCellTextResult {
  // A media-only cell's attachment run alone, else the whole text; never a paragraph style.
  RowText text;
  formatting::Font baseFont;
};

// Builds one cell: the embed-capable row build when a segment is a note link, an embed or
// inline metadata, else the cached plain build; a media-only cell cut to its media run.
[[nodiscard]] TableCellTextResult buildTableCellText(const TableCellTextBuild& build,
                                                     const TableCellTextServices& services);

// Every cell's display string, row 0 the header row, exactly one string per column of `host`
// (missing cells empty, extra cells ignored); nothing when the host has no columns.
// `columnWidths` are the content widths of the measured geometry.
[[nodiscard]] TableCellStrings makeCellDisplayStrings(
    const TableBlockRepresentable& host, const std::vector<TableCellInlineResolver::Cell>& headers,
    const std::vector<ResolvedDataRow>& dataRows, const TableStyle& style,
    const std::optional<TimerRenderContext>& timerContext,
    const TableCellMediaSnapshot& mediaSnapshot, const std::vector<double>& columnWidths,
    const TableCellTextServices& services);

// Colours `ranges` of `cell` (indices into its text before colour swatches went in) with
// `color`; ranges not found or reaching past the text are skipped.
void colorReplacementRanges(RowText& cell, const std::vector<kf::Range>& ranges,
                            kf::TextView sourceText, kf::Rgba color);

}  // namespace kestrow::rendered::tables
