/*
 * Computes the sheet's sizes and scroll offsets as pure functions of their arguments. Callers pass
 * stored font sizes through sheetFontSize() first, since the scaling functions multiply whatever
 * they get.
 */
#include "app/cheatsheet/SheetMetrics.h"

#include <algorithm>
#include <cmath>

#include "app/rendered/settings/RenderSettings.h"

namespace kestrow::cheatsheet {

double pointSize(TextStyle style) {
  switch (style) {
    case TextStyle::body:
      return 13;
    case TextStyle::callout:
      return 12;
    case TextStyle::subheadline:
      return 11;
    case TextStyle::caption:
      return 10;
  }
  return 13;
}

double sheetFontSize(double renderedFontSize) {
  using rendered::RenderSettings;
  // NaN compares false with both limits, so only the isfinite test catches it. An out-of-range
  // size gets the default, not the nearest limit.
  if (!std::isfinite(renderedFontSize) || renderedFontSize < RenderSettings::minimumFontSize ||
      renderedFontSize > RenderSettings::maximumFontSize) {
    return RenderSettings::defaultFontSize;
  }
  return renderedFontSize;
}

double sheetTitleSize(double fontSize) { return 1.6 * fontSize; }

double anchorScrollTarget(double sectionTop, double contentHeight, double pageHeight) {
  // The inner max keeps the upper bound from going below 0, which std::clamp requires, when the
  // content is shorter than the page. With content 1000 and page 400, a section at 900 scrolls to
  // 600.
  return std::clamp(sectionTop, 0.0, std::max(0.0, contentHeight - pageHeight));
}

double revealScrollTarget(double top, double height, double offset, double pageHeight) {
  if (top < offset || height > pageHeight) return top;
  // Aligns the control's bottom with the page's: offset 100, page 400, top 480 and height 50 give
  // 130.
  if (top + height > offset + pageHeight) return top + height - pageHeight;
  return offset;
}

std::string shownSourceLine(const std::string& line) { return line.empty() ? " " : line; }

BulletMarker bulletMarkerOfLevel(int64_t level) {
  if (level == 0) return {.shape = BulletMarkerShape::filledCircle, .size = 5};
  if (level == 1) return {.shape = BulletMarkerShape::circleOutline, .size = 5, .lineWidth = 1};
  return {.shape = BulletMarkerShape::filledSquare, .size = 4};
}

double bulletFrameHeight(double fontSize) { return 1.15 * fontSize; }

double operatorColumnWidth(double fontSize) { return fontSize; }

double tableTitleSize(double fontSize) { return 0.8 * fontSize; }

double tableHeaderCellSize(double fontSize) { return fontSize; }

double tableDataCellSize(double fontSize) { return 0.87 * fontSize; }

std::vector<std::string> tableCardCells(size_t headerColumns, const std::vector<std::string>& row) {
  std::vector<std::string> cells(headerColumns);
  // The cells start out empty, so a short row needs no padding step; the min keeps the copy inside
  // both vectors.
  std::copy_n(row.begin(), std::min(headerColumns, row.size()), cells.begin());
  return cells;
}

}  // namespace kestrow::cheatsheet
