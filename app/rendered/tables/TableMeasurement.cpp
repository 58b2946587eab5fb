/*
 * Computes a table's column widths, row heights and row positions for a given width.
 * makeMeasurableRows builds each cell's text in its font and looks up the size of a cell that is a
 * single picture; measure then asks columnDemands what each column needs, has the width allocated,
 * and lays every cell out at its column's content width to find the row heights. Widths must be
 * settled before heights, since wrapping and picture scaling depend on them. The rows do not
 * depend on the table's width, so the same rows can be measured at several widths.
 */
#include "app/rendered/tables/TableMeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/rendered/rows/TextMeasurer.h"
#include "app/rendered/tables/TableCellMediaStrings.h"
#include "app/rendered/tables/TableCellText.h"
#include "app/rendered/tables/TableColumnWidths.h"
#include "app/themes/SystemColors.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

namespace {

bool isUsable(const std::optional<media::PictureSize>& size) {
  return usableAspectRatio(size).has_value();
}

// Stands in for a cell that a short row lacks. Returning a reference to one static cell lets
// measure bind either this or a real cell without a copy.
const MeasurableCell& emptyMeasurableCell() {
  static const MeasurableCell cell;
  return cell;
}

MeasurableCell measurableCell(const TableCellInlineResolver::Cell& cell, const TableStyle& style,
                              const TableCellMediaSnapshot& snapshot, double fontSize,
                              std::optional<double> fontWeight, kf::Rgba label,
                              const TableCellTextServices& services) {
  // Only a cell that is one media embed and whose size is found in the snapshot is measured as a
  // picture. If the lookup gives nothing, the cell is measured as text from the run built below.
  const auto mediaOnly = mediaOnlyEmbedContent(cell.content.rawText, cell.content.segmentView());
  const auto dimensions =
      mediaOnly ? lookUpMediaOnlyDimensions(kf::toUtf8(*mediaOnly), snapshot.references)
                : std::nullopt;
  // Only widths and heights are taken from the text here, so one colour fills every role.
  const TableCellTextBuild build{.cell = &cell,
                                 .style = &style,
                                 .fontSize = fontSize,
                                 .fontWeight = fontWeight,
                                 .textColor = label,
                                 .defaultTextColor = label,
                                 .linkColor = label,
                                 .secondaryColor = label,
                                 .errorColor = label,
                                 .mediaSnapshot = &snapshot};
  TableCellTextResult built = buildTableCellText(build, services);
  const double lineHeight = std::ceil(services.rows.measurer.metrics(built.baseFont).lineHeight);
  return {.attributedText = std::move(built.text),
          .mediaOnlyDimensions = dimensions,
          .mediaLineHeight = lineHeight};
}

// Widths of a cell's content without padding: the least it can be squeezed to and what it takes
// unwrapped.
struct CellDemand {
  double minimum = 0;
  double natural = 0;
};

CellDemand cellDemand(const MeasurableCell& cell, const TableStyle& style,
                      const TableLayout::CellTextMeasurer& measurer) {
  if (cell.mediaOnlyDimensions) {
    // A picture without a usable size asks for no width, yet contentHeight still gives it a
    // fallback box.
    if (!isUsable(cell.mediaOnlyDimensions)) return {};
    const media::PictureSize size = *cell.mediaOnlyDimensions;
    const double cap =
        std::isfinite(style.mediaCapHeight) && style.mediaCapHeight >= 1 ? style.mediaCapHeight : 1;
    // The width at the capped height, but never more than the picture's own: 400 by 200 with a cap
    // of 100 gives 200, while 80 by 50 stays at 80. The minimum is 0 because a picture can be
    // scaled down where a word cannot.
    const double natural = std::min(size.width * cap / size.height, size.width);
    return {.minimum = 0, .natural = std::isfinite(natural) ? natural : 0};
  }
  if (cell.attributedText.length() == 0) return {};
  const double single = measurer.singleLineWidth(cell.attributedText);
  const double narrowest = measurer.narrowestWidth(cell.attributedText);
  // The single line covers only the text before the first line break, so a long word on a later
  // line can be wider; the natural width must not fall below it.
  return {.minimum = narrowest, .natural = std::max(single, narrowest)};
}

double contentHeight(const MeasurableCell& cell, double width, const TableStyle& style,
                     const TableLayout::CellTextMeasurer& measurer) {
  double height = 0;
  if (!cell.mediaOnlyDimensions) {
    height = measurer.wrappedHeight(cell.attributedText, width);
  } else if (isUsable(cell.mediaOnlyDimensions)) {
    const media::PictureSize size = *cell.mediaOnlyDimensions;
    if (width > 0) {
      // The picture fits the column's width and a height of at most the cap, which itself is held
      // to the width. At width 200 with a cap of 120, 400 by 300 scales by the smaller of 0.5 and
      // 0.4, giving a height of 120. A scale of 1 or more keeps the natural height, so pictures
      // are never enlarged.
      const double scale =
          std::min(width / size.width, std::min(width, style.mediaCapHeight) / size.height);
      height = scale < 1 ? std::max(size.height * scale, 1.0) : std::max(size.height, 1.0);
    } else {
      height = 1;
    }
  } else {
    // The fallback box for a picture of unusable size is four lines tall: a line height of 17
    // gives 68.
    height = std::max(std::max(cell.mediaLineHeight, 1.0) * 4, 1.0);
  }
  if (cell.fixedBoxHeight) height = std::max(height, *cell.fixedBoxHeight);
  return height;
}

}  // namespace

MeasurableRows makeMeasurableRows(const TableStyle& style,
                                  const TableCellMediaSnapshot& mediaSnapshot,
                                  const std::vector<TableCellInlineResolver::Cell>& headers,
                                  const std::vector<ResolvedDataRow>& dataRows,
                                  const TableCellTextServices& services) {
  kf::assertMain();
  const kf::Rgba label =
      services.rows.systemColors != nullptr
          ? services.rows.systemColors->color(u"labelColor").value_or(kf::Rgba{0, 0, 0, 1})
          : themes::SystemColors::shared().color(u"labelColor").value_or(kf::Rgba{0, 0, 0, 1});
  MeasurableRows rows;
  rows.reserve(dataRows.size() + 1);
  // The header row is added even when there are no headers, because measure takes row 0 as the
  // header and its cell count as the number of columns.
  std::vector<MeasurableCell>& header = rows.emplace_back();
  for (const TableCellInlineResolver::Cell& cell : headers) {
    header.push_back(measurableCell(cell, style, mediaSnapshot, style.fontSize * style.headerScale,
                                    style.headerWeight, label, services));
  }
  for (const ResolvedDataRow& dataRow : dataRows) {
    std::vector<MeasurableCell>& row = rows.emplace_back();
    for (const TableCellInlineResolver::Cell& cell : dataRow.cells) {
      // Data cells pass no weight, unlike the header cells, and scale the font by cellScale.
      row.push_back(measurableCell(cell, style, mediaSnapshot, style.fontSize * style.cellScale,
                                   std::nullopt, label, services));
    }
  }
  return rows;
}

namespace TableLayout {

double CellTextMeasurer::singleLineWidth(const RowText& text) const {
  const size_t lineEnd = text.text().find(u'\n');
  // Without a line break the whole text is measured directly; otherwise only the piece before the
  // first one, so "ab", a break and "cdef" give the width of "ab".
  if (lineEnd == kf::Text::npos) return measurer_.widestLineWidth(text);
  return measurer_.widestLineWidth(
      rowTextPiece(text, {.location = 0, .length = static_cast<int64_t>(lineEnd)}));
}

double CellTextMeasurer::narrowestWidth(const RowText& text) const {
  const RowText tokens = lineBreakTokenString(text, measurer_);
  return tokens.length() == 0 ? 0 : measurer_.widestLineWidth(tokens);
}

double CellTextMeasurer::wrappedHeight(const RowText& text, double width) const {
  // An empty cell still takes the height of one line, so a row of empty cells does not collapse.
  if (text.length() == 0) {
    RowText space;
    space.append(u" ", {});
    return measurer_.height(space, width, false);
  }
  return measurer_.height(text, width, false);
}

std::vector<TableColumnTrackDemand> columnDemands(const MeasurableRows& rows,
                                                  const TableStyle& style, size_t columnCount,
                                                  const CellTextMeasurer& measurer) {
  std::vector<CellDemand> columns(columnCount);
  std::vector<bool> stretchable(columnCount, true);
  for (const std::vector<MeasurableCell>& row : rows) {
    // Cells past the column count are ignored, and a short row simply adds no demand to the
    // columns it does not reach.
    for (size_t c = 0; c < std::min(row.size(), columnCount); ++c) {
      const MeasurableCell& cell = row[c];
      const CellDemand demand = cellDemand(cell, style, measurer);
      const bool isMedia = cell.mediaOnlyDimensions.has_value();
      // The minimum and the natural width are maximised separately and may come from different
      // cells of the column.
      columns[c].minimum = std::max(columns[c].minimum, demand.minimum);
      // On a tie the picture wins: a column is stretchable only while text is its widest.
      if (demand.natural > columns[c].natural ||
          (demand.natural == columns[c].natural && isMedia)) {
        columns[c].natural = demand.natural;
        stretchable[c] = !isMedia;
      }
    }
  }
  const double padding = style.cellPaddingH >= 0 ? 2 * style.cellPaddingH : 0;
  std::vector<TableColumnTrackDemand> demands;
  demands.reserve(columnCount);
  for (size_t c = 0; c < columnCount; ++c) {
    // Padding is part of the demand. With a horizontal padding of 8, a column whose content needs
    // 40 at least and 120 naturally asks for 56 and 136.
    demands.push_back({.minimum = padding + columns[c].minimum,
                       .natural = padding + std::max(columns[c].minimum, columns[c].natural),
                       .isStretchable = stretchable[c]});
  }
  return demands;
}

TableGeometry measure(const MeasurableRows& rows, const TableStyle& style, double width,
                      const TextMeasurer& measurer) {
  const size_t columnCount = rows.empty() ? 0 : rows.front().size();
  const double floored = std::floor(width);
  // A width of 320.7 becomes 320. Zero, negative, NaN, infinite and too large widths all become 0;
  // the bounds are checked before the cast because converting an out-of-range double to an integer
  // is undefined.
  const int64_t snapped =
      floored > 0 && floored < static_cast<double>(std::numeric_limits<int32_t>::max())
          ? static_cast<int64_t>(floored)
          : 0;
  TableGeometry geometry{.snappedWidth = static_cast<double>(snapped)};
  // The result then holds only the snapped width, with no columns or rows, even if there are data
  // rows under an empty header.
  if (snapped == 0 || columnCount == 0) return geometry;

  const CellTextMeasurer cells(measurer);
  const std::vector<double> widths = allocateColumnWidths(
      columnDemands(rows, style, columnCount, cells), static_cast<double>(snapped));
  for (const double allocated : widths) {
    const double content = allocated - 2 * style.cellPaddingH;
    // Padding comes off again, leaving at least 1 for content. NaN needs its own test because
    // std::max would return it unchanged when it is the first argument.
    geometry.columnWidths.push_back(std::isnan(content) ? 1 : std::max(content, 1.0));
  }
  double y = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    // The gap is added before the row's origin is stored. With rows 30, 20 and 20 tall, a divider
    // of 2 and a border of 1, the origins are 0, 32 and 53 and the total is 73.
    if (r >= 1) y += r == 1 ? style.headerDividerHeight : style.dataRowBorder;
    geometry.rowYOrigins.push_back(y);
    double rowContent = 0;
    for (size_t c = 0; c < columnCount; ++c) {
      // Every row is measured across all columns, so a missing cell counts as an empty one and
      // gives the row at least the height of one empty line.
      const MeasurableCell& cell = c < rows[r].size() ? rows[r][c] : emptyMeasurableCell();
      rowContent =
          std::max(rowContent, contentHeight(cell, geometry.columnWidths[c], style, cells));
    }
    const double rowHeight = rowContent + 2 * style.cellPaddingV;
    geometry.rowHeights.push_back(rowHeight);
    y += rowHeight;
  }
  geometry.totalHeight = y;
  return geometry;
}

}  // namespace TableLayout

}  // namespace kestrow::rendered::tables
