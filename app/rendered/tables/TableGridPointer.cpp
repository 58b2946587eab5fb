/*
 * Answers what a point in a table grid touches and what text its cells offer. cellCoordinate turns
 * a point into a cell by way of rowIndex and columnIndex; interactiveSpanAt takes a character
 * index in a cell's text and finds the live run there. The caller supplies that index and the
 * function that measures a run's box, so no text is laid out here. Nothing is stored between
 * calls.
 */
#include "app/rendered/tables/TableGridPointer.h"

#include <algorithm>
#include <iterator>

#include "app/rendered/tables/TableBlockGridModel.h"

namespace kestrow::rendered::tables {

// Narrows low and high until they meet at the first row whose bottom lies below y, so bottoms must
// not decrease down the lists. With heights 20 and 30 at origins 0 and 21, y = 20 lies in the gap
// and gives row 1, and y = 51 gives none. A negative y gives row 0; cellCoordinate refuses it
// beforehand.
std::optional<int64_t> rowIndex(const std::vector<double>& rowHeights,
                                const std::vector<double>& rowYOrigins, double y) {
  const size_t count = std::min(rowHeights.size(), rowYOrigins.size());
  size_t low = 0;
  size_t high = count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (rowYOrigins[middle] + rowHeights[middle] > y) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  if (low >= count) return std::nullopt;
  return static_cast<int64_t>(low);
}

// upper_bound skips an edge equal to x, so with right edges 100 and 180, x = 100 gives column 1.
// The edges must ascend. x = 180 is turned away first, so the search always finds an edge.
std::optional<int64_t> columnIndex(const std::vector<double>& columnWidths, double cellPaddingH,
                                   double x) {
  const std::vector<double> rights = columnRightEdges(columnWidths, cellPaddingH);
  if (rights.empty() || !(x < rights.back())) return std::nullopt;
  const auto at = std::upper_bound(rights.begin(), rights.end(), x);
  return static_cast<int64_t>(std::distance(rights.begin(), at));
}

std::optional<TableCellCoordinate> cellCoordinate(const TableGeometry& geometry,
                                                  const TableStyle& style,
                                                  const TableCellStrings& cells, double x,
                                                  double y) {
  // Written as a negated whole so that a NaN coordinate, for which each comparison is false, is
  // refused too.
  if (!(x >= 0 && x < geometry.snappedWidth && y >= 0 && y < geometry.totalHeight)) {
    return std::nullopt;
  }
  const std::optional<int64_t> row = rowIndex(geometry.rowHeights, geometry.rowYOrigins, y);
  const std::optional<int64_t> column = columnIndex(geometry.columnWidths, style.cellPaddingH, x);
  if (!row || !column) return std::nullopt;
  if (static_cast<size_t>(*row) >= cells.size() ||
      static_cast<size_t>(*column) >= cells[*row].size()) {
    return std::nullopt;
  }
  return TableCellCoordinate{.row = *row, .column = *column};
}

// A quick test that may say yes where interactiveSpanAt finds nothing: it does not look at a
// timer's or media's info, nor at boxes.
bool cellHasInteractiveAttributes(const RowText& text) {
  if (text.length() == 0) return false;
  for (const RowSpan& span : text.spans) {
    if (std::holds_alternative<RowSpan::Timer>(span.value) ||
        std::holds_alternative<RowSpan::Media>(span.value) ||
        std::holds_alternative<RowSpan::CreateLink>(span.value)) {
      return true;
    }
  }
  return std::ranges::any_of(text.attributed.runs(), [](const formatting::AttributeRun& run) {
    return run.attributes.link && !run.attributes.link->empty();
  });
}

std::optional<TableCellInteractiveSpan> interactiveSpanAt(const RowText& text,
                                                          TableCellCoordinate cell, int64_t index,
                                                          const TableRangeRect& rangeRect) {
  if (index < 0 || index >= text.length()) return std::nullopt;
  // Without info or a box the search goes on, so a link under the same character can still answer.
  if (auto timer = text.spanAt<RowSpan::Timer>(index); timer && timer->second.info) {
    if (const std::optional<Rect> rect = rangeRect(timer->first)) {
      return TableCellInteractiveSpan{
          TableCellInteractiveSpan::Timer{timer->second.info, timer->first, *rect}};
    }
  }
  if (auto media = text.spanAt<RowSpan::Media>(index); media && media->second.info) {
    if (const std::optional<Rect> rect = rangeRect(media->first)) {
      return TableCellInteractiveSpan{
          TableCellInteractiveSpan::Media{media->second.info, media->first, *rect}};
    }
  }
  if (auto link = text.linkAt(index); link && !link->second.empty()) {
    return TableCellInteractiveSpan{
        TableCellInteractiveSpan::Link{kf::toUtf8(link->second), cell, link->first}};
  }
  if (auto create = text.spanAt<RowSpan::CreateLink>(index)) {
    if (const std::optional<Rect> rect = rangeRect(create->first)) {
      return TableCellInteractiveSpan{
          TableCellInteractiveSpan::CreateLink{create->second.target, create->first, *rect}};
    }
  }
  return std::nullopt;
}

std::map<TableCellCoordinate, std::string> formulaErrorLabels(const TableCellStrings& cells) {
  std::map<TableCellCoordinate, std::string> labels;
  for (size_t row = 0; row < cells.size(); ++row) {
    for (size_t column = 0; column < cells[row].size(); ++column) {
      const RowText& text = cells[row][column];
      if (text.length() == 0) continue;
      // Sentences in text order, whatever order the spans were added in.
      auto errors = text.spansOf<RowSpan::FormulaError>();
      // Stable, so errors at the same location keep the order spansOf gave them.
      std::ranges::stable_sort(errors, {}, [](const auto& entry) { return entry.first.location; });
      std::vector<kf::Text> taken;
      for (const auto& [range, error] : errors) {
        // Only neighbours are compared: A, A, B, A becomes A B A. A skipped empty sentence does
        // not separate two equal ones.
        if (error.sentence.empty() || (!taken.empty() && taken.back() == error.sentence)) continue;
        taken.push_back(error.sentence);
      }
      if (taken.empty()) continue;
      std::string joined;
      for (const kf::Text& sentence : taken) {
        if (!joined.empty()) joined += ' ';
        joined += kf::toUtf8(sentence);
      }
      labels.emplace(TableCellCoordinate{.row = static_cast<int64_t>(row),
                                         .column = static_cast<int64_t>(column)},
                     std::move(joined));
    }
  }
  return labels;
}

// The separator depends on position, not content, so empty cells keep their place: Tea, an empty
// cell and 4 give "Tea |  | 4".
std::string rowCopyText(const TableCellStrings& cells, int64_t row) {
  if (row < 0 || static_cast<size_t>(row) >= cells.size()) return {};
  std::string text;
  const std::vector<RowText>& strings = cells[static_cast<size_t>(row)];
  for (size_t column = 0; column < strings.size(); ++column) {
    if (column > 0) text += " | ";
    text += kf::toUtf8(strings[column].text());
  }
  return text;
}

}  // namespace kestrow::rendered::tables
