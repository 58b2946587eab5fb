#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/rendered/rows/RowPayloads.h"
#include "app/rendered/rows/RowText.h"
#include "app/rendered/tables/TableCellMediaThumbnails.h"
#include "app/rendered/tables/TableRenderCache.h"
#include "app/rendered/tables/TableStyle.h"

// What lies under the pointer in a table's grid: the cell a point falls in (a divider gap
// belongs to the row below it, a column boundary to the column on its right), the live run of a
// cell's text under it, the formula errors a cell explains and the texts a copy of a row takes.
// Pure; flipped coordinates (origin top left).
namespace kestrow::rendered::tables {

// The row whose bottom edge lies strictly below `y`; none past the last row or without rows.
[[nodiscard]] std::optional<int64_t> rowIndex(const std::vector<double>& rowHeights,
                                              const std::vector<double>& rowYOrigins, double y);
// The column whose right edge lies strictly right of `x`; none at or past the last right edge.
[[nodiscard]] std::optional<int64_t> columnIndex(const std::vector<double>& columnWidths,
                                                 double cellPaddingH, double x);
// The cell under (x, y): inside the snapped width and the total height, at a row and column
// that the cell grid has (a short row's missing cells are none).
[[nodiscard]] std::optional<TableCellCoordinate> cellCoordinate(const TableGeometry& geometry,
                                                                const TableStyle& style,
                                                                const TableCellStrings& cells,
                                                                double x, double y);

// A live run of a cell's text: ranges in UTF-16 units of the cell string, rectangles in grid
// coordinates.
struct TableCellInteractiveSpan {
  struct Timer {
    std::shared_ptr<const InlineTimerInfo> info;
    kf::Range range;
    Rect rect;
  };
  struct Media {
    std::shared_ptr<const InlineMediaInfo> info;
    kf::Range range;
    Rect rect;
  };
  struct Link {
    std::string url;
    TableCellCoordinate cell;
    kf::Range range;
  };
  struct CreateLink {
    kf::Text target;
    kf::Range range;
    Rect rect;
  };
  std::variant<Timer, Media, Link, CreateLink> value;
};

// Whether the string carries a timer, media, link or create-link anywhere: plain cells need no
// text layout to know they hold no span.
[[nodiscard]] bool cellHasInteractiveAttributes(const RowText& text);

// The bounding box of a run of the cell's text, or none when the run has no glyphs.
using TableRangeRect = std::function<std::optional<Rect>(kf::Range)>;

// The span at character `index` of `text` (the glyph under the pointer), tried in this order:
// a timer, media, a link (the whole stretch of runs carrying it; no box needed), a create-link.
// A timer, media or create-link whose run has no box is passed over.
[[nodiscard]] std::optional<TableCellInteractiveSpan> interactiveSpanAt(
    const RowText& text, TableCellCoordinate cell, int64_t index, const TableRangeRect& rangeRect);

// The formula-error labels of every cell that has one: the cell's non-empty error sentences in
// text order, a sentence equal to the one just before dropped, joined by single spaces.
[[nodiscard]] std::map<TableCellCoordinate, std::string> formulaErrorLabels(
    const TableCellStrings& cells);

// A row's cells as drawn, joined by " | "; empty for a row outside the grid.
[[nodiscard]] std::string rowCopyText(const TableCellStrings& cells, int64_t row);

}  // namespace kestrow::rendered::tables
