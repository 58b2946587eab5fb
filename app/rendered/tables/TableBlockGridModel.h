#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/rows/RowPayloads.h"
#include "app/rendered/tables/TableCellMediaThumbnails.h"
#include "app/rendered/tables/TableRenderCache.h"
#include "app/rendered/tables/TableStyle.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::themes {
struct Theme;
class SystemColors;
}  // namespace kestrow::themes

// What a table's grid shows and the arithmetic its drawing, hit-testing and media redraws share:
// the chrome rectangles of a geometry (header tint, dividers, column separators), the cell and
// cell-text rectangles, and the grid's state between builds (the build shown, its colours, the
// host's callbacks). The widget draws from it; tests drive it through a recording subclass.
// Flipped coordinates: the origin is the top left, y grows downward. Main thread.
namespace kestrow::rendered::tables {

// The rectangles of a geometry's chrome, in grid coordinates.
struct TableChromeRects {
  std::optional<Rect> headerTint;
  std::optional<Rect> headerDivider;
  std::vector<Rect> dataRowDividers;
  std::vector<Rect> columnSeparators;
  bool operator==(const TableChromeRects&) const = default;
};

// The chrome of `geometry` with horizontal cell padding `cellPaddingH`.
[[nodiscard]] TableChromeRects chromeRects(const TableGeometry& geometry, double cellPaddingH);
// The bars in the gaps between consecutive data rows (never the header's gap), each ending at
// the previous row's bottom edge.
[[nodiscard]] std::vector<Rect> dataRowDividerRects(const std::vector<double>& rowHeights,
                                                    const std::vector<double>& rowYOrigins,
                                                    double width);
// One-point bars at the inner side of every column's right edge but the last, full height.
[[nodiscard]] std::vector<Rect> columnSeparatorRects(const std::vector<double>& columnWidths,
                                                     double totalHeight, double cellPaddingH);
[[nodiscard]] std::vector<double> columnLeftEdges(const std::vector<double>& columnWidths,
                                                  double cellPaddingH);
[[nodiscard]] std::vector<double> columnRightEdges(const std::vector<double>& columnWidths,
                                                   double cellPaddingH);
// Where a cell's text is laid out: inside the padding, raised by an allowance of half a point
// per row (at least one) and as much taller; none outside the geometry.
[[nodiscard]] std::optional<Rect> cellTextRect(int64_t row, int64_t column,
                                               const std::vector<double>& columnWidths,
                                               const std::vector<double>& rowHeights,
                                               const std::vector<double>& rowYOrigins,
                                               const TableStyle& style);

// The colours a build draws its chrome and links in.
struct TableGridColors {
  kf::Rgba headerTint;
  kf::Rgba headerDivider;
  kf::Rgba separator;
  kf::Rgba link;
  bool operator==(const TableGridColors&) const = default;
  // Header tint `table` at 0.12, header divider `table` at 0.4, separators `secondary` at 0.15.
  [[nodiscard]] static TableGridColors of(const themes::Theme& theme,
                                          const themes::SystemColors& systemColors);
};

class TableBlockGridModel : public TableCellMediaRedrawTarget {
 public:
  using WidthRebuild = std::function<void(int64_t width)>;
  using ResetTimer = std::function<void(const editor::NoteSessionState::TimerKey&)>;

  TableBlockGridModel();
  ~TableBlockGridModel() override;
  TableBlockGridModel(const TableBlockGridModel&) = delete;
  TableBlockGridModel& operator=(const TableBlockGridModel&) = delete;

  // ---- The build shown (both present after the first build, else both absent)
  [[nodiscard]] const std::optional<TableGeometry>& geometry() const { return geometry_; }
  [[nodiscard]] const std::optional<TableStyle>& style() const { return style_; }
  // `cells()[row][column]`, row 0 the header; empty before the first build.
  [[nodiscard]] const TableCellStrings& cells() const;
  [[nodiscard]] const TableGridColors& colors() const { return colors_; }
  [[nodiscard]] uint64_t appliedBuildCount() const { return appliedBuilds_; }

  // The view side of a build: hover and media registrations reset, the build stored, the cells
  // registered with the pictures they show, the whole grid redrawn.
  void applyBuild(TableGeometry geometry, std::shared_ptr<const TableCellStrings> cells,
                  TableStyle style, const TableGridColors& colors);

  // The grid's new width: with a rebuild callback, a whole width of at least 1 unlike the baked
  // one asks for a rebuild (a width that is not finite asks for nothing); without one, a change
  // of more than half a point drops the hover.
  void widthChanged(double newWidth);

  // ---- Cells
  [[nodiscard]] std::optional<Rect> cellRect(TableCellCoordinate cell) const;
  [[nodiscard]] std::optional<Rect> cellTextRect(TableCellCoordinate cell) const;
  // The cell under a point; none outside every cell or before the first build.
  [[nodiscard]] std::optional<TableCellCoordinate> cellAt(double x, double y) const;
  [[nodiscard]] std::optional<TableChromeRects> chromeRects() const;

  // ---- TableCellMediaRedrawTarget
  [[nodiscard]] const TableGeometry* currentGeometry() const override;
  [[nodiscard]] const TableStyle* currentStyle() const override;

  // ---- Effects the widget carries out
  // Redraws the whole grid.
  virtual void setNeedsDisplayAll() = 0;
  // Fades the next drawing in over `seconds`; false when the grid cannot fade.
  virtual bool addFindReplaceFade(double seconds) = 0;
  // Flashes `rect` in the copy-flash colour with corner radius `cornerRadius`.
  virtual void flashCopy(Rect rect, double cornerRadius) = 0;
  // The grid's current width (0 before it is laid out).
  [[nodiscard]] virtual double currentWidth() const = 0;
  // Drops the hovered media caption, if any.
  virtual void clearMediaHover() {}

  // ---- Set by the host
  kf::Rgba themeCopyFlashColor{.red = 0.2, .green = 0.78, .blue = 0.35, .alpha = 1};
  std::string cellCopyFormatRaw = "plainText";
  std::function<kf::Text()> tableCopyContentProvider;
  ResetTimer onResetTimer;
  WidthRebuild tableWidthRebuild;
  // Written by the build: the width of the last request and the key of what is shown.
  int64_t bakedTableSnappedWidth = -1;
  uint64_t lastRenderedTableKeyHash = 0;

 private:
  void unregisterMediaReferences();

  uint64_t serial_;
  std::optional<TableGeometry> geometry_;
  std::shared_ptr<const TableCellStrings> cells_;
  std::optional<TableStyle> style_;
  TableGridColors colors_;
  double frameWidth_ = 0;
  uint64_t appliedBuilds_ = 0;
  std::map<const TableCellMediaImageReference*, std::shared_ptr<TableCellMediaImageReference>>
      registeredMediaReferences_;
};

}  // namespace kestrow::rendered::tables
