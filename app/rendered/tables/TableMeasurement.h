#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/media/MediaPicture.h"
#include "app/rendered/rows/RowText.h"
#include "app/rendered/tables/TableBlockRepresentable.h"
#include "app/rendered/tables/TableCellDisplayText.h"
#include "app/rendered/tables/TableStyle.h"

namespace kestrow::rendered {
class TextMeasurer;
}

// How wide each column and how tall each row of a table is at a given width: the cells built in
// their fonts as the grid lays them out, a width demand per column, the allocation, then every
// cell laid out at its column's content width. Main thread.
namespace kestrow::rendered::tables {

struct MeasurableCell {
  // The cell's text in its cell font without paragraph styles; a media-only cell's media run.
  RowText attributedText;
  // The content is never shorter than this.
  std::optional<double> fixedBoxHeight;
  // The natural size of the one image that is the whole cell (a media cell); none for text.
  std::optional<media::PictureSize> mediaOnlyDimensions;
  // The base font's line height rounded up: the unit of a media cell's fallback box.
  double mediaLineHeight = 0;
};

// Row 0 the header row (maybe empty), then the data rows; neither padded nor cut to the columns.
using MeasurableRows = std::vector<std::vector<MeasurableCell>>;

[[nodiscard]] MeasurableRows makeMeasurableRows(
    const TableStyle& style, const TableCellMediaSnapshot& mediaSnapshot,
    const std::vector<TableCellInlineResolver::Cell>& headers,
    const std::vector<ResolvedDataRow>& dataRows, const TableCellTextServices& services);

namespace TableLayout {

// Lays cell texts out without padding, in absolute sizes.
class CellTextMeasurer {
 public:
  explicit CellTextMeasurer(const TextMeasurer& measurer) : measurer_(measurer) {}
  // The width of the first line, unwrapped.
  [[nodiscard]] double singleLineWidth(const RowText& text) const;
  // The widest unbreakable piece: the widest line of the text's line-break token string.
  [[nodiscard]] double narrowestWidth(const RowText& text) const;
  // The height of the text wrapped at words at `width` (an empty text: one line of a space).
  [[nodiscard]] double wrappedHeight(const RowText& text, double width) const;

 private:
  const TextMeasurer& measurer_;
};

// One demand per column: padding plus the widest unbreakable piece, padding plus the widest
// natural width; a column whose widest cell is a picture does not stretch.
[[nodiscard]] std::vector<TableColumnTrackDemand> columnDemands(const MeasurableRows& rows,
                                                                const TableStyle& style,
                                                                size_t columnCount,
                                                                const CellTextMeasurer& measurer);

// The geometry at `width` rounded down: as many columns as the header row has cells; empty for
// no columns or a width below 1.
[[nodiscard]] TableGeometry measure(const MeasurableRows& rows, const TableStyle& style,
                                    double width, const TextMeasurer& measurer);

}  // namespace TableLayout

}  // namespace kestrow::rendered::tables
