/*
 * Works out how tall a list cell should be at a given width and offers measured heights to the
 * layout. A section cell tries its own last result, then the height the layout stored, and runs
 * the body's measure only when neither answers; a chrome cell keeps no result of its own. An
 * invalidation drops the section's kept height and asks the layout to measure the item again,
 * unless a bound body is being applied.
 */
#include "app/rendered/pane/CellSizing.h"

#include <algorithm>
#include <cmath>

#include "app/rendered/pane/RenderedListLayout.h"

namespace kestrow::rendered {

namespace {

// NaN and infinity fail here; a negative height passes and is raised to 1 by `acceptedCellHeight`.
bool usable(double height) { return std::isfinite(height) && height <= maxCellHeight; }

// The width at which the layout stored its heights is the width the cell is asked at.
constexpr double widthTolerance = 0.5;

// A height measured at the layout's width is one the layout may keep (see keepMeasuredHeight).
void offerToLayout(RenderedListLayout* layout, std::optional<int64_t> item, double width,
                   double height) {
  if (layout && item && std::abs(width - layout->layoutWidth()) < widthTolerance &&
      !layout->heightsMeasuredAtStaleWidth) {
    layout->keepMeasuredHeight(*item, height);
  }
}

}  // namespace

// A measured 0.4 gives 1; a measured NaN with 40 proposed gives 40, and with 0 proposed gives 1.
// The result stays above zero because a `lastMeasuredHeight` of 0 means nothing is kept.
double acceptedCellHeight(double measured, double proposed) {
  if (usable(measured)) return std::max(measured, 1.0);
  if (usable(proposed) && proposed > 0) return proposed;
  return 1;
}

double SectionCellSizing::preferredHeight(double width, double proposedHeight,
                                          RenderedListLayout* layout, std::optional<int64_t> item,
                                          bool hasBody, const BodyMeasure& measure) {
  if (!(width > 0)) return proposedHeight;
  if (std::abs(width - lastMeasuredWidth) < widthTolerance && lastMeasuredHeight > 0) {
    offerToLayout(layout, item, width, lastMeasuredHeight);
    return lastMeasuredHeight;
  }
  // Only a cell with nothing kept adopts the layout's height, which spares it a measurement; an
  // item waiting to be remeasured must not, since its stored height is out of date.
  if (lastMeasuredHeight == 0 && layout && item && layout->layoutWidth() > 0 &&
      std::abs(width - layout->layoutWidth()) < widthTolerance &&
      !layout->heightsMeasuredAtStaleWidth && !layout->isPendingRemeasure(*item)) {
    const auto stored = layout->selfSizedHeights.find(*item);
    if (stored != layout->selfSizedHeights.end() && stored->second > 0) {
      lastMeasuredWidth = width;
      lastMeasuredHeight = stored->second;
      return lastMeasuredHeight;
    }
  }
  // Nothing is kept on this path, so a call after the motion still measures.
  if (layout && item && layout->isMotionActive()) {
    layout->holidayDeferredFits.insert(*item);
    return proposedHeight;
  }
  if (!hasBody || !measure) return proposedHeight;

  // The measurement may make the body report a new size; that must not restart it.
  suspendIntrinsicInvalidationDuringMeasure = true;
  ++measureCount;
  const double measured = measure(width);
  const double height = acceptedCellHeight(measured, proposedHeight);
  lastMeasuredWidth = width;
  lastMeasuredHeight = height;
  suspendIntrinsicInvalidationDuringMeasure = false;
  offerToLayout(layout, item, width, height);
  return height;
}

void SectionCellSizing::handleIntrinsicSizeInvalidation(RenderedListLayout* layout,
                                                        std::optional<int64_t> item) {
  if (suspendIntrinsicInvalidationDuringMeasure) return;
  lastMeasuredWidth = 0;
  lastMeasuredHeight = 0;
  // Without this, the zeroed height above would let the next `preferredHeight` adopt the old
  // stored height again.
  if (layout && item) layout->forgetSelfSizedHeight(*item);
  requerySelfSize(layout, item);
}

void SectionCellSizing::requerySelfSize(RenderedListLayout* layout, std::optional<int64_t> item) {
  if (isApplyingBoundBody || pendingSelfSizeRequery) return;
  // Held across the request so that a call coming back in from the layout returns at once.
  pendingSelfSizeRequery = true;
  if (layout && item) layout->requestRemeasure(*item);
  pendingSelfSizeRequery = false;
}

double chromeCellPreferredHeight(double width, double proposedHeight, RenderedListLayout* layout,
                                 std::optional<int64_t> item, const BodyMeasure& measure) {
  // Checked before the width, so the item is noted as deferred even when the width is zero.
  if (layout && item && layout->isLiveResizing()) {
    layout->holidayDeferredFits.insert(*item);
    return proposedHeight;
  }
  if (!(width > 0) || !measure) return proposedHeight;
  const double height = acceptedCellHeight(measure(width), proposedHeight);
  offerToLayout(layout, item, width, height);
  return height;
}

void ChromeCellSizing::requerySelfSize(RenderedListLayout* layout, std::optional<int64_t> item) {
  if (isApplyingBoundBody || pendingSelfSizeRequery) return;
  pendingSelfSizeRequery = true;
  if (layout && item) {
    layout->forgetSelfSizedHeight(*item);
    layout->requestRemeasure(*item);
  }
  pendingSelfSizeRequery = false;
}

}  // namespace kestrow::rendered
