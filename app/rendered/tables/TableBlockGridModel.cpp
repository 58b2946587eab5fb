/*
 * Keeps the build a table grid is showing and turns points and cells into rectangles, copies,
 * flashes and opened links. applyBuild installs geometry, cells, style and colours together; until
 * it has run, the lookups that need them answer none. The free functions do the arithmetic on
 * plain values, and the methods that share their names feed them the stored build. A press tries
 * interactiveSpan first and cellCoordinate second, ending in activateSpan or a copy method. Copied
 * links are marked by timed entries, which the next applyBuild drops.
 */
#include "app/rendered/tables/TableBlockGridModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "app/media/MediaLabels.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

namespace {

// Serials start at 1, since the increment comes before the return, and the atomic counter keeps
// two grids from drawing the same one. A grid registers and unregisters its media under this
// number.
uint64_t nextGridSerial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}

const TableCellStrings& noCells() {
  // cells() hands out a reference, so the empty table it gives before the first build has to
  // outlive the call.
  static const TableCellStrings empty;
  return empty;
}

// Span copies are plain text whatever the table's copy format.
void copyPlainText(const std::string& text) {
  if (Pasteboard* pasteboard = generalPasteboard()) pasteboard->writePlainText(text);
}

}  // namespace

// Row 0 is the header, so the first bar can come only between rows 1 and 2, and fewer than three
// rows give none. With heights 30, 20, 20 at origins 0, 31, 52, row 1 ends at 51, the gap is 1 and
// the bar covers y 50 to 51. Rows that touch get no bar.
std::vector<Rect> dataRowDividerRects(const std::vector<double>& rowHeights,
                                      const std::vector<double>& rowYOrigins, double width) {
  std::vector<Rect> rects;
  const size_t count = std::min(rowHeights.size(), rowYOrigins.size());
  if (count < 3) return rects;
  for (size_t i = 2; i < count; ++i) {
    const double bottom = rowYOrigins[i - 1] + rowHeights[i - 1];
    const double gap = rowYOrigins[i] - bottom;
    if (gap > 0) rects.push_back({.x = 0, .y = bottom - gap, .width = width, .height = gap});
  }
  return rects;
}

// A column takes up its width plus the padding on both sides. Widths 50 and 30 with padding 8 put
// the first right edge at 66, so the single bar covers x 65 to 66.
std::vector<Rect> columnSeparatorRects(const std::vector<double>& columnWidths, double totalHeight,
                                       double cellPaddingH) {
  std::vector<Rect> rects;
  // The negated comparison also turns away a NaN height, which a test for totalHeight <= 0 would
  // let through.
  if (columnWidths.size() < 2 || !(totalHeight > 0)) return rects;
  double edge = 0;
  for (size_t i = 0; i + 1 < columnWidths.size(); ++i) {
    edge += 2 * cellPaddingH + columnWidths[i];
    rects.push_back({.x = edge - 1.0, .y = 0, .width = 1.0, .height = totalHeight});
  }
  return rects;
}

TableChromeRects chromeRects(const TableGeometry& geometry, double cellPaddingH) {
  TableChromeRects chrome;
  const auto& heights = geometry.rowHeights;
  const auto& origins = geometry.rowYOrigins;
  const double width = geometry.snappedWidth;
  if (!heights.empty() && !origins.empty() && heights[0] > 0) {
    chrome.headerTint = Rect{.x = 0, .y = origins[0], .width = width, .height = heights[0]};
  }
  // The divider needs a second row to measure the gap against, while the tint above needs only the
  // header. A header of height 30 at 0 with row 1 at 31 gives a bar from 29.5 to 30.5, across the
  // header's bottom edge.
  if (!heights.empty() && origins.size() >= 2) {
    const double bottom = origins[0] + heights[0];
    const double gap = origins[1] - bottom;
    if (gap > 0) chrome.headerDivider = Rect{.x = 0, .y = bottom - 0.5, .width = width, .height = gap};
  }
  chrome.dataRowDividers = dataRowDividerRects(heights, origins, width);
  chrome.columnSeparators =
      columnSeparatorRects(geometry.columnWidths, geometry.totalHeight, cellPaddingH);
  return chrome;
}

// The edge is stored before its column is added: widths 50 and 30 with padding 8 give 0 and 66.
std::vector<double> columnLeftEdges(const std::vector<double>& columnWidths, double cellPaddingH) {
  std::vector<double> edges;
  edges.reserve(columnWidths.size());
  double x = 0;
  for (const double width : columnWidths) {
    edges.push_back(x);
    x += 2 * cellPaddingH + width;
  }
  return edges;
}

// The edge is stored after its column is added: widths 50 and 30 with padding 8 give 66 and 112,
// the last being the width of all columns together.
std::vector<double> columnRightEdges(const std::vector<double>& columnWidths, double cellPaddingH) {
  std::vector<double> edges;
  edges.reserve(columnWidths.size());
  double x = 0;
  for (const double width : columnWidths) {
    x += 2 * cellPaddingH + width;
    edges.push_back(x);
  }
  return edges;
}

std::optional<Rect> cellTextRect(int64_t row, int64_t column,
                                 const std::vector<double>& columnWidths,
                                 const std::vector<double>& rowHeights,
                                 const std::vector<double>& rowYOrigins, const TableStyle& style) {
  if (row < 0 || column < 0) return std::nullopt;
  const auto r = static_cast<size_t>(row);
  const auto c = static_cast<size_t>(column);
  // The three vectors may differ in length, so each is checked before it is indexed below.
  if (r >= rowYOrigins.size() || r >= rowHeights.size() || c >= columnWidths.size()) {
    return std::nullopt;
  }
  const double padH = style.cellPaddingH;
  const double padV = style.cellPaddingV;
  const double cellX = columnLeftEdges(columnWidths, padH)[c];
  // The text box grows upward only; its bottom stays at the padded bottom of the row. For row 3 at
  // origin 60, height 20 and vertical padding 4, the allowance is 1.5, so the box starts at 62.5,
  // is 13.5 high and ends at 76. Rows 0 and 1 both get 0.5.
  const double allowance = 0.5 * static_cast<double>(std::max<int64_t>(row, 1));
  return Rect{.x = cellX + padH + 0.5,
              .y = rowYOrigins[r] + padV - allowance,
              .width = columnWidths[c],
              .height = allowance + std::max(0.0, rowHeights[r] - 2 * padV)};
}

TableGridColors TableGridColors::of(const themes::Theme& theme,
                                    const themes::SystemColors& systemColors) {
  const kf::Rgba table = themes::drawnColor(theme.table, systemColors);
  const kf::Rgba secondary = themes::drawnColor(theme.secondary, systemColors);
  return TableGridColors{.headerTint = table.withAlpha(0.12),
                         .headerDivider = table.withAlpha(0.4),
                         .separator = secondary.withAlpha(0.15),
                         .link = themes::drawnColor(theme.linkColor, systemColors)};
}

TableBlockGridModel::TableBlockGridModel() : serial_(nextGridSerial()) {}

// registerCell was given a reference to this object, so the registrations have to end before it
// goes away.
TableBlockGridModel::~TableBlockGridModel() { unregisterMediaReferences(); }

const TableCellStrings& TableBlockGridModel::cells() const {
  return cells_ ? *cells_ : noCells();
}

// The map holds each reference once, however many cells show it, so unregisterView runs once per
// reference. Its shared pointers keep the references alive until then, even if the cells that
// named them are gone.
void TableBlockGridModel::unregisterMediaReferences() {
  for (auto& [identity, reference] : registeredMediaReferences_) reference->unregisterView(serial_);
  registeredMediaReferences_.clear();
}

// Old registrations are removed before new ones are made, because both use the same serial; the
// other way round, the new ones would be removed too. The redraw is asked for last, when all the
// state belongs to the new build.
void TableBlockGridModel::applyBuild(TableGeometry geometry,
                                     std::shared_ptr<const TableCellStrings> cells,
                                     TableStyle style, const TableGridColors& colors) {
  kf::assertMain();
  clearMediaHover();
  unregisterMediaReferences();
  geometry_ = std::move(geometry);
  // A null table is stored as an empty one, so cells_ can be dereferenced from here on.
  cells_ = cells ? std::move(cells) : std::make_shared<const TableCellStrings>();
  style_ = std::move(style);
  colors_ = colors;
  ++appliedBuilds_;
  // Flash ranges index the text of the previous cells and may not fit the new ones.
  activeLinkFlashes_.clear();
  // The qualifier is needed: the member function of the same name would hide the free one.
  formulaErrorLabels_ = tables::formulaErrorLabels(*cells_);
  for (size_t row = 0; row < cells_->size(); ++row) {
    for (size_t column = 0; column < (*cells_)[row].size(); ++column) {
      const RowText& text = (*cells_)[row][column];
      if (text.length() == 0) continue;
      for (const auto& [range, at] : text.spansOf<RowSpan::AttachmentAt>()) {
        const auto* attachment = std::get_if<TableCellMediaAttachment>(&at.attachment);
        if (attachment == nullptr || !attachment->reference) continue;
        attachment->reference->registerCell(serial_, *this,
                                            {.row = static_cast<int64_t>(row),
                                             .column = static_cast<int64_t>(column)});
        // A picture shown in several cells registers each cell above but is kept here once, since
        // emplace leaves an existing entry alone.
        registeredMediaReferences_.emplace(attachment->reference.get(), attachment->reference);
      }
    }
  }
  setNeedsDisplayAll();
}

// Records the width even when nothing else follows. With a rebuild callback the width is rounded
// down, so 640.2 growing to 640.9 asks for nothing while 640 is the baked width, and 641 asks for
// a build at 641. The baked width is not written here; the callback's side has to update it, or
// the same request comes again at the next change.
void TableBlockGridModel::widthChanged(double newWidth) {
  const double oldWidth = frameWidth_;
  frameWidth_ = newWidth;
  if (!tableWidthRebuild) {
    if (std::abs(newWidth - oldWidth) > 0.5) clearMediaHover();
    return;
  }
  // A width that is not finite has no whole-point form to build at.
  if (!std::isfinite(newWidth) || newWidth < 1) return;
  // Keeps the conversion to a whole number within range; a double too large for the integer type
  // would make the cast undefined.
  if (newWidth > static_cast<double>(std::numeric_limits<int32_t>::max())) return;
  const auto whole = static_cast<int64_t>(std::floor(newWidth));
  if (whole != bakedTableSnappedWidth) tableWidthRebuild(whole);
}

std::optional<Rect> TableBlockGridModel::cellRect(TableCellCoordinate cell) const {
  if (!geometry_ || !style_) return std::nullopt;
  return tableCellRect(*geometry_, *style_, cell);
}

std::optional<Rect> TableBlockGridModel::cellTextRect(TableCellCoordinate cell) const {
  if (!geometry_ || !style_) return std::nullopt;
  return tables::cellTextRect(cell.row, cell.column, geometry_->columnWidths,
                              geometry_->rowHeights, geometry_->rowYOrigins, *style_);
}

std::optional<TableCellCoordinate> TableBlockGridModel::cellCoordinate(double x, double y) const {
  if (!geometry_ || !style_) return std::nullopt;
  return tables::cellCoordinate(*geometry_, *style_, cells(), x, y);
}

// Live spans win over the cell that contains them. For a press elsewhere in a cell the command key
// makes no difference, and a press on row 0 copies the whole table only if the host has set a
// provider.
bool TableBlockGridModel::mouseDown(double x, double y, bool command) {
  kf::assertMain();
  if (const std::optional<TableCellInteractiveSpan> span = interactiveSpan(x, y)) {
    activateSpan(*span, command);
    return true;
  }
  const std::optional<TableCellCoordinate> cell = cellCoordinate(x, y);
  if (!cell) return false;
  if (cell->row == 0 && tableCopyContentProvider) {
    copyTable();
  } else {
    copyCell(cell->row, cell->column);
  }
  return true;
}

// Every kind but the last copies with the command key and acts without it; the last asks for a new
// note either way. A timer without a reset callback, or media without a resolved URL, does nothing
// on a plain press.
void TableBlockGridModel::activateSpan(const TableCellInteractiveSpan& span, bool command) {
  std::visit(
      [&]<class Kind>(const Kind& value) {
        if constexpr (std::is_same_v<Kind, TableCellInteractiveSpan::Timer>) {
          if (command) {
            copyPlainText(value.info->sourceText);
            flashCopy(value.rect, spanFlashRadius, CopyFlashExtent::fixedFrame);
          } else if (onResetTimer) {
            onResetTimer(value.info->timerKey);
          }
        } else if constexpr (std::is_same_v<Kind, TableCellInteractiveSpan::Media>) {
          if (command) {
            value.info->copyToPasteboard(CopyFormat::markdown, ImageCopyFormat::matchDocument);
            flashCopy(value.rect, spanFlashRadius, CopyFlashExtent::fixedFrame);
          } else if (value.info->resolvedURL) {
            openClickedURL(*value.info->resolvedURL, openingScope);
          }
        } else if constexpr (std::is_same_v<Kind, TableCellInteractiveSpan::Link>) {
          if (command) {
            copyPlainText(value.url);
            // A link can cover just part of a cell's text, so its flash is kept as a text range
            // rather than as a rectangle.
            flashLink(value.cell.row, value.cell.column, value.range);
          } else {
            // Local files only inside the scope, the application's own addresses in-app, web
            // and mail addresses outside; every other scheme is ignored.
            openClickedURL(value.url, openingScope);
          }
        } else {
          sendInAppRequest({InAppLinkAction::CreateNote{kf::toUtf8(value.target)}});
        }
      },
      span.value);
}

// The key joins the cell with the run's range, so two pictures in one cell have different keys.
// The caption is set at 0.6 of the table's font size but no smaller than 1: size 15 gives 9.
std::optional<TableMediaCaption> TableBlockGridModel::mediaCaptionAt(double x, double y) const {
  const std::optional<TableCellCoordinate> cell = cellCoordinate(x, y);
  if (!cell) return std::nullopt;
  const std::optional<TableCellInteractiveSpan> span = interactiveSpan(x, y);
  const auto* media = span ? std::get_if<TableCellInteractiveSpan::Media>(&span->value) : nullptr;
  if (media == nullptr) return std::nullopt;
  std::optional<std::string> stem = media::mediaFileStem(media->info->content);
  if (!stem || stem->empty()) return std::nullopt;
  return TableMediaCaption{.key = {.cell = *cell, .range = media->range},
                           .rect = media->rect,
                           .text = std::move(*stem),
                           .fontSize = style_ ? std::max(1.0, style_->fontSize * 0.6) : 9.0};
}

std::optional<TableCellToolTip> TableBlockGridModel::toolTipAt(double x, double y) const {
  const std::optional<TableCellCoordinate> cell = cellCoordinate(x, y);
  if (!cell) return std::nullopt;
  const auto label = formulaErrorLabels_.find(*cell);
  if (label == formulaErrorLabels_.end()) return std::nullopt;
  const std::optional<Rect> area = cellRect(*cell);
  if (!area) return std::nullopt;
  return TableCellToolTip{.text = label->second, .area = *area};
}

std::vector<TableFormulaErrorElement> TableBlockGridModel::formulaErrorElements() const {
  // The map's order is row, then column.
  std::vector<TableFormulaErrorElement> elements;
  for (const auto& [cell, label] : formulaErrorLabels_) {
    const std::optional<Rect> frame = cellRect(cell);
    // Labels come from the cell strings and frames from the geometry, so a labelled cell can lack
    // a frame and is then left out.
    if (!frame) continue;
    elements.push_back({.cell = cell, .label = label, .frame = *frame});
  }
  return elements;
}

void TableBlockGridModel::copyCell(int64_t row, int64_t column) {
  const TableCellStrings& strings = cells();
  // The sign is tested before the casts, which would turn a negative index into a huge one. The
  // check is against the strings; a cell that has text but no rectangle is still copied, just
  // without a flash.
  if (row < 0 || column < 0 || static_cast<size_t>(row) >= strings.size() ||
      static_cast<size_t>(column) >= strings[row].size()) {
    return;
  }
  copyToGeneralPasteboard(kf::toUtf8(strings[row][column].text()), cellCopyFormat);
  if (const std::optional<Rect> rect = cellRect({.row = row, .column = column})) {
    flashCopy(*rect, 0, CopyFlashExtent::fixedFrame);
  }
}

void TableBlockGridModel::copyRow(int64_t row) {
  copyToGeneralPasteboard(tables::rowCopyText(cells(), row), cellCopyFormat);
  // These checks guard only the reads for the flash; the copy has already been made.
  if (!geometry_ || row < 0 || static_cast<size_t>(row) >= geometry_->rowYOrigins.size() ||
      static_cast<size_t>(row) >= geometry_->rowHeights.size()) {
    return;
  }
  const Rect band{.x = 0,
                  .y = geometry_->rowYOrigins[row],
                  .width = geometry_->snappedWidth,
                  .height = geometry_->rowHeights[row]};
  if (band.width > 0 && band.height > 0) flashCopy(band, 0, CopyFlashExtent::fixedFrame);
}

void TableBlockGridModel::copyTable() {
  if (!tableCopyContentProvider) return;
  copyToGeneralPasteboard(kf::toUtf8(tableCopyContentProvider()), cellCopyFormat);
  if (!geometry_) return;
  const Rect whole{.x = 0, .y = 0, .width = geometry_->snappedWidth,
                   .height = geometry_->totalHeight};
  // A table without area is still copied but has nothing to flash. The wholeTable extent lets the
  // flash follow a size change while it shows.
  if (whole.width > 0 && whole.height > 0) {
    flashCopy(whole, spanFlashRadius, CopyFlashExtent::wholeTable);
  }
}

bool TableBlockGridModel::contextMenuAt(double x, double y) {
  if (!cellCoordinate(x, y)) return false;
  // The point is kept rather than the cell, and the menu actions look the cell up again in the
  // build shown at that time.
  pendingMenuPoint_ = TablePoint{.x = x, .y = y};
  return true;
}

void TableBlockGridModel::copyCellMenuAction() {
  if (!pendingMenuPoint_) return;
  // Unlike a click, a header cell is copied as a cell.
  if (const auto cell = cellCoordinate(pendingMenuPoint_->x, pendingMenuPoint_->y)) {
    copyCell(cell->row, cell->column);
  }
}

void TableBlockGridModel::copyRowMenuAction() {
  if (!pendingMenuPoint_) return;
  if (const auto cell = cellCoordinate(pendingMenuPoint_->x, pendingMenuPoint_->y)) {
    copyRow(cell->row);
  }
}

void TableBlockGridModel::copyTableMenuAction() { copyTable(); }

// Keeps at most one flash per cell; a second one overwrites the token, range and timer in the same
// entry. If a link is copied at 0 s and again at 0.3 s, the tokens are 1 and 2, and the tint ends
// at 0.7 s.
void TableBlockGridModel::flashLink(int64_t row, int64_t column, kf::Range range) {
  kf::assertMain();
  const TableCellStrings& strings = cells();
  if (row < 0 || column < 0 || static_cast<size_t>(row) >= strings.size() ||
      static_cast<size_t>(column) >= strings[row].size()) {
    return;
  }
  // The range must lie wholly inside the cell's present text and cover at least one unit, since
  // linkFlashes passes it on unchecked.
  if (range.location == kf::notFound || range.location < 0 || range.length < 1 ||
      range.location + range.length > strings[row][column].length()) {
    return;
  }
  const TableCellCoordinate cell{.row = row, .column = column};
  // The counter is not reset by a new build, so a job left from an earlier flash can't match a
  // later entry for the same cell.
  const uint64_t token = ++nextLinkFlashToken_;
  ActiveLinkFlash& flash = activeLinkFlashes_[cell];
  flash.token = token;
  flash.range = range;
  flash.timer = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(copyFlashSeconds),
                              [this, cell, token] { endLinkFlash(cell, token); });
  redrawCell(cell);
}

void TableBlockGridModel::endLinkFlash(TableCellCoordinate cell, uint64_t token) {
  const auto active = activeLinkFlashes_.find(cell);
  // A token that no longer matches means a later flash has taken over the cell, and that one ends
  // by its own timer.
  if (active == activeLinkFlashes_.end() || active->second.token != token) return;
  // The timer lives in the entry: erase it only after leaving its job.
  kf::MainTimer finished = std::move(active->second.timer);
  activeLinkFlashes_.erase(active);
  // The entry is already erased, so the redraw no longer finds this flash in linkFlashes.
  redrawCell(cell);
}

std::vector<TableLinkFlash> TableBlockGridModel::linkFlashes() const {
  std::vector<TableLinkFlash> flashes;
  for (const auto& [cell, flash] : activeLinkFlashes_) {
    flashes.push_back({.cell = cell, .range = flash.range});
  }
  return flashes;
}

void TableBlockGridModel::redrawCell(TableCellCoordinate cell) {
  // A cell outside the geometry has no area to redraw, so the request is dropped.
  if (const std::optional<Rect> rect = cellRect(cell)) setNeedsDisplay(*rect);
}

std::optional<TableChromeRects> TableBlockGridModel::chromeRects() const {
  if (!geometry_ || !style_) return std::nullopt;
  return tables::chromeRects(*geometry_, style_->cellPaddingH);
}

const TableGeometry* TableBlockGridModel::currentGeometry() const {
  // Geometry is given out only when a style is there too, and currentStyle applies the same test,
  // so a caller gets both or neither.
  return geometry_ && style_ ? &*geometry_ : nullptr;
}

const TableStyle* TableBlockGridModel::currentStyle() const {
  return geometry_ && style_ ? &*style_ : nullptr;
}

}  // namespace kestrow::rendered::tables
