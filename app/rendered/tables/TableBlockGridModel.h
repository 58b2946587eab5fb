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
#include "app/rendered/rows/RowServices.h"
#include "app/rendered/settings/CopyFormat.h"
#include "app/rendered/tables/TableCellMediaThumbnails.h"
#include "app/rendered/tables/TableGridPointer.h"
#include "app/rendered/tables/TableRenderCache.h"
#include "app/rendered/tables/TableStyle.h"
#include "platform/base/MainLoop.h"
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

// Whether a copy flash keeps its frame or follows the table's size while it shows.
enum class CopyFlashExtent { fixedFrame, wholeTable };

// A point in grid coordinates.
struct TablePoint {
  double x = 0;
  double y = 0;
  bool operator==(const TablePoint&) const = default;
};

// The media reference under the pointer: its cell and its run in the cell's text.
struct MediaHoverKey {
  TableCellCoordinate cell;
  kf::Range range;
  bool operator==(const MediaHoverKey&) const = default;
};

// The caption shown over hovered media: its file stem over the media's box.
struct TableMediaCaption {
  MediaHoverKey key;
  Rect rect;
  std::string text;
  double fontSize = 9;
  bool operator==(const TableMediaCaption&) const = default;
};

// A cell's formula-error tooltip: its label over the whole cell.
struct TableCellToolTip {
  std::string text;
  Rect area;
  bool operator==(const TableCellToolTip&) const = default;
};

// A cell's formula error as assistive technologies read it: its joined label, read as static
// text at the cell's frame.
struct TableFormulaErrorElement {
  TableCellCoordinate cell;
  std::string label;
  Rect frame;
  bool operator==(const TableFormulaErrorElement&) const = default;
};

// A copied link's tint inside its cell, drawn over the text for 0.4 s.
struct TableLinkFlash {
  TableCellCoordinate cell;
  kf::Range range;
  bool operator==(const TableLinkFlash&) const = default;
};

class TableBlockGridModel : public TableCellMediaRedrawTarget {
 public:
  static constexpr double copyFlashSeconds = 0.4;
  static constexpr double copyFlashAlpha = 0.25;
  static constexpr double spanFlashRadius = 6.0;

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
  // The cell under a point; none outside every cell or before the first build. A divider gap
  // belongs to the row below it, a column boundary to the column on its right.
  [[nodiscard]] std::optional<TableCellCoordinate> cellCoordinate(double x, double y) const;
  [[nodiscard]] std::optional<TableChromeRects> chromeRects() const;

  // ---- Pointer
  // The live run of a cell's text under a point; the widget lays the cell's text out to find it.
  [[nodiscard]] virtual std::optional<TableCellInteractiveSpan> interactiveSpan(double x,
                                                                              double y) const {
    (void)x;
    (void)y;
    return std::nullopt;
  }
  // A primary press at a point: a span acts (or, with `command`, copies); elsewhere in a data
  // cell the cell is copied, in a header cell the whole table when there is table text (else
  // that cell). False (nothing done) outside every cell: the press belongs to what lies behind.
  bool mouseDown(double x, double y, bool command);
  void activateSpan(const TableCellInteractiveSpan& span, bool command);
  // The caption for media under a point: its file stem; none elsewhere or without a stem.
  [[nodiscard]] std::optional<TableMediaCaption> mediaCaptionAt(double x, double y) const;
  // The formula-error tooltip of the cell under a point.
  [[nodiscard]] std::optional<TableCellToolTip> toolTipAt(double x, double y) const;
  // Each cell's joined formula-error label (rebuilt with every build).
  [[nodiscard]] const std::map<TableCellCoordinate, std::string>& formulaErrorLabels() const {
    return formulaErrorLabels_;
  }
  // One element per cell with a formula-error label, in row then column order; a cell outside
  // the geometry has none.
  [[nodiscard]] std::vector<TableFormulaErrorElement> formulaErrorElements() const;

  // ---- Copying
  void copyCell(int64_t row, int64_t column);
  void copyRow(int64_t row);
  // Nothing without a table text provider.
  void copyTable();
  // A context menu at a point: over a cell it remembers the point for the menu's commands and
  // answers true; elsewhere it answers false and changes nothing (the pane's menu applies).
  bool contextMenuAt(double x, double y);
  void copyCellMenuAction();
  void copyRowMenuAction();
  void copyTableMenuAction();
  [[nodiscard]] const std::optional<TablePoint>& pendingMenuPoint() const {
    return pendingMenuPoint_;
  }

  // ---- Link flashes: overlays over the copied link's run; the cell's string is never changed.
  // A later flash of the same cell takes over; the earlier one's end then does nothing.
  void flashLink(int64_t row, int64_t column, kf::Range range);
  [[nodiscard]] std::vector<TableLinkFlash> linkFlashes() const;

  // ---- TableCellMediaRedrawTarget
  [[nodiscard]] const TableGeometry* currentGeometry() const override;
  [[nodiscard]] const TableStyle* currentStyle() const override;

  // ---- Effects the widget carries out
  // Redraws the whole grid.
  virtual void setNeedsDisplayAll() = 0;
  // Fades the next drawing in over `seconds`; false when the grid cannot fade.
  virtual bool addFindReplaceFade(double seconds) = 0;
  // Flashes `rect` in the copy-flash colour with corner radius `cornerRadius` for 0.4 s; each
  // flash is its own overlay.
  virtual void flashCopy(Rect rect, double cornerRadius, CopyFlashExtent extent) = 0;
  // The grid's current width (0 before it is laid out).
  [[nodiscard]] virtual double currentWidth() const = 0;
  // Drops the hovered media caption, if any.
  virtual void clearMediaHover() {}

  // ---- Set by the host
  kf::Rgba themeCopyFlashColor{.red = 0.2, .green = 0.78, .blue = 0.35, .alpha = 1};
  CopyFormat cellCopyFormat = CopyFormat::plainText;
  std::function<kf::Text()> tableCopyContentProvider;
  // Where clicked local links and media may open files: the vault and its media folder.
  LocalOpeningScope openingScope;
  ResetTimer onResetTimer;
  WidthRebuild tableWidthRebuild;
  // Written by the build: the width of the last request and the key of what is shown.
  int64_t bakedTableSnappedWidth = -1;
  uint64_t lastRenderedTableKeyHash = 0;

 private:
  void unregisterMediaReferences();
  void endLinkFlash(TableCellCoordinate cell, uint64_t token);
  void redrawCell(TableCellCoordinate cell);

  struct ActiveLinkFlash {
    uint64_t token = 0;
    kf::Range range;
    kf::MainTimer timer;
  };

  uint64_t serial_;
  std::optional<TableGeometry> geometry_;
  std::shared_ptr<const TableCellStrings> cells_;
  std::optional<TableStyle> style_;
  TableGridColors colors_;
  double frameWidth_ = 0;
  uint64_t appliedBuilds_ = 0;
  std::map<const TableCellMediaImageReference*, std::shared_ptr<TableCellMediaImageReference>>
      registeredMediaReferences_;
  std::map<TableCellCoordinate, std::string> formulaErrorLabels_;
  std::optional<TablePoint> pendingMenuPoint_;
  uint64_t nextLinkFlashToken_ = 0;
  std::map<TableCellCoordinate, ActiveLinkFlash> activeLinkFlashes_;
};

}  // namespace kestrow::rendered::tables
