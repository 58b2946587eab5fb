/*
 * Stacks the items of a list vertically, keeping a top and a height for each, and answers which
 * items and section cards a rectangle needs. A layout pass takes the measured height where one is
 * held and the data source's estimate elsewhere; measurements that arrive later shift the stacked
 * tops in place. Measured heights belong to one width, so a width change drops them at once, or
 * marks them stale while the instance is inactive or fits are deferred, until settling or a later
 * pass discards them. A live resize freezes the width instead. The rebuild flag carries changes
 * that width and count alone cannot show.
 */
#include "app/rendered/pane/RenderedListLayout.h"

#include <algorithm>
#include <cmath>

namespace kestrow::rendered {

namespace {

// Smaller differences in width count as no change, so they do not throw away measured heights.
constexpr double layoutWidthTolerance = 0.5;
constexpr double missingSourceEstimate = 80;

bool drawsCards(const std::optional<RenderedSectionSheetConfiguration>& config) {
  return config && (config->kind == RenderedSectionDecorationKind::cards ||
                    config->kind == RenderedSectionDecorationKind::bordered);
}

// Moves every stored index across the batch: deleted ones go, the rest shift down past the
// deletions below them and up past the insertions at or above them (`inserted` ascending,
// indices after the update).
std::optional<int64_t> rekey(int64_t k, const std::vector<int64_t>& deleted,
                             const std::vector<int64_t>& inserted) {
  if (std::binary_search(deleted.begin(), deleted.end(), k)) return std::nullopt;
  const auto below = std::lower_bound(deleted.begin(), deleted.end(), k) - deleted.begin();
  const int64_t kept = k - below;
  int64_t shifted = kept;
  for (size_t j = 0; j < inserted.size(); ++j) {
    // Taking j off an insertion's final index gives its place among the surviving items. With item
    // 2 deleted and items 0 and 5 inserted, old item 5 drops to 4; both insertions then sit at or
    // above it (0 and 5 - 1 = 4), so it ends at 6.
    if (inserted[j] - static_cast<int64_t>(j) <= kept) ++shifted;
  }
  return shifted;
}

}  // namespace

double RenderedListLayout::viewportWidth() const {
  return viewportWidthProvider ? viewportWidthProvider() : 0;
}

bool RenderedListLayout::isLiveResizing() const {
  if (forcedLiveResizingForTesting) return true;
  return liveResizingProvider && liveResizingProvider();
}

// With no provider the instance counts as active, while the width and live-resize queries fall
// back to 0 and false.
bool RenderedListLayout::isInstanceActive() const {
  if (forcedInstanceActiveForTesting) return *forcedInstanceActiveForTesting;
  return !instanceActiveProvider || instanceActiveProvider();
}

// Brings the stacked lists up to date, or returns early when they still hold. The width is settled
// first, freeze included, because the choice to keep, mark or drop measured heights rests on it.
void RenderedListLayout::rebuildLayout() {
  double width = viewportWidth();
  const bool liveResizing = isLiveResizing();

  // Leaving a live-resize freeze: the heights were measured at the frozen width.
  if (frozenLiveResizeWidth_ && !liveResizing) {
    const double frozen = *frozenLiveResizeWidth_;
    frozenLiveResizeWidth_.reset();
    if (width > 0 && std::abs(width - frozen) >= layoutWidthTolerance) {
      heightsMeasuredAtStaleWidth = true;
      needsRebuild = true;
    }
  }
  if (liveResizing && !frozenLiveResizeWidth_) {
    // The width of the last layout is kept rather than the viewport's, which may already have
    // moved when the resize is noticed. A width of 0 is not frozen, so a later pass can still pick
    // a real one.
    const double keep = layoutWidth_ > 0 ? layoutWidth_ : width;
    if (keep > 0) frozenLiveResizeWidth_ = keep;
  }
  // While frozen after a first layout this equals the laid-out width, so the pass sees no width
  // change and keeps every measured height.
  if (frozenLiveResizeWidth_) width = *frozenLiveResizeWidth_;

  const int64_t count = dataSource ? std::max<int64_t>(dataSource->unitCount(), 0) : 0;
  const bool deferring = isFitDeferralActive();
  const double delta = std::abs(width - layoutWidth_);
  // Stale heights may be dropped only once no fit deferral is running.
  const bool staleUsable = heightsMeasuredAtStaleWidth && !deferring;
  const bool widthMoved = delta >= layoutWidthTolerance;

  bool dropStale = false;
  if (hasFiredFirstPrepare_) {
    // An equal count does not prove equal items: one insertion and one removal cancel out, which
    // is why the rebuild flag is tested too.
    if (!widthMoved && count == static_cast<int64_t>(cumulativeY_.size()) && !needsRebuild &&
        !staleUsable) {
      return;
    }
    // An inactive instance with a changed or stale width keeps its old lists, even if the count
    // changed as well. A change of count or content alone is still laid out, from the heights
    // already held.
    if (!isInstanceActive()) {
      if (widthMoved || heightsMeasuredAtStaleWidth) {
        // Measured heights at the new width need an active instance; wait for it.
        heightsMeasuredAtStaleWidth = true;
        needsRebuild = true;
        return;
      }
      needsRebuild = false;
    } else {
      needsRebuild = false;
      if (widthMoved) {
        if (deferring) {
          // The lists are built at the new width from the old heights, and the mark makes
          // settleAfterDeferral or a later pass throw those heights away.
          heightsMeasuredAtStaleWidth = true;
        } else {
          dropStale = true;
        }
      } else if (!deferring && heightsMeasuredAtStaleWidth) {
        dropStale = true;
      }
    }
  } else {
    needsRebuild = false;
  }

  if (dropStale) {
    // Counts only the drops of heights that were already marked stale when the pass began.
    if (staleUsable) ++devHeldStoreCondemnations;
    selfSizedHeights.clear();
    pendingRemeasure.clear();
    heightsMeasuredAtStaleWidth = false;
  }

  buildLists(width, count);

  if (!hasFiredFirstPrepare_) {
    // Set before the callback runs, so a pass started from inside it does not announce the first
    // layout again.
    hasFiredFirstPrepare_ = true;
    if (didFirstPrepare) didFirstPrepare();
  }
}

// Heights of 100 and 40 with a gap of 10 give tops 0 and 110 and a total of 150; the gap comes
// before each item except the first.
void RenderedListLayout::buildLists(double width, int64_t count) {
  ++rebuildCount_;
  layoutWidth_ = width;
  declinedFarEstimate_ = false;
  // Filled apart from the stored lists, so anything asked of the layout while an item is being
  // estimated still reads the previous one.
  std::vector<double> tops;
  std::vector<double> heights;
  tops.reserve(static_cast<size_t>(count));
  heights.reserve(static_cast<size_t>(count));
  double y = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (i > 0) y += dataSource ? dataSource->spacingBeforeItem(i) : interItemSpacing;
    tops.push_back(y);
    double h = missingSourceEstimate;
    if (auto measured = selfSizedHeights.find(i); measured != selfSizedHeights.end()) {
      h = measured->second;
    } else if (dataSource) {
      // Lets the data source ask, from inside the estimate call, where the item lies relative to
      // the viewport. It is cleared after the loop, since it has no meaning outside a pass.
      estimatingTop_ = y;
      h = dataSource->estimatedHeightForItem(i);
    }
    heights.push_back(h);
    y += h;
  }
  estimatingTop_.reset();
  cumulativeY_ = std::move(tops);
  itemHeights_ = std::move(heights);
  totalContentHeight_ = count == 0 ? 0 : y;
  // Card ranges are item indices, so they are derived again once the new lists are in place.
  rebuildSectionCardRanges();
}

// Tells whether the item being estimated is close enough to the viewport. With the visible top at
// 1000 and a height of 500, tops from 500 to 2000 qualify; farEstimatesAllowed lifts only the
// upper limit. An unknown viewport counts as near.
bool RenderedListLayout::estimatingNearViewport() const {
  const double height = viewportHeightProvider ? viewportHeightProvider() : 0;
  const std::optional<double> top = visibleTopProvider ? visibleTopProvider() : std::nullopt;
  if (!(height > 0) || !top) return true;
  if (!estimatingTop_) return false;
  const bool near = *estimatingTop_ >= *top - height &&
                    (farEstimatesAllowed || *estimatingTop_ <= *top + 2 * height);
  // Remembered until the next build, so it can be known afterwards that the pass turned an item
  // down as too far away.
  if (!near) declinedFarEstimate_ = true;
  return near;
}

// Unlike the nearness test, an unknown viewport answers false here and in the test for below. An
// item whose top is exactly at the viewport's bottom edge counts as below, not inside.
bool RenderedListLayout::estimatingInsideViewport() const {
  const double height = viewportHeightProvider ? viewportHeightProvider() : 0;
  const std::optional<double> top = visibleTopProvider ? visibleTopProvider() : std::nullopt;
  if (!(height > 0) || !top || !estimatingTop_) return false;
  return *estimatingTop_ >= *top && *estimatingTop_ < *top + height;
}

bool RenderedListLayout::estimatingBelowViewport() const {
  const double height = viewportHeightProvider ? viewportHeightProvider() : 0;
  const std::optional<double> top = visibleTopProvider ? visibleTopProvider() : std::nullopt;
  if (!(height > 0) || !top || !estimatingTop_) return false;
  return *estimatingTop_ >= *top + height;
}

std::optional<ListItemAttributes> RenderedListLayout::layoutAttributesForItem(int64_t section,
                                                                              int64_t item) const {
  // The list has a single section, numbered 0.
  if (section != 0 || item < 0 || item >= static_cast<int64_t>(cumulativeY_.size())) {
    return std::nullopt;
  }
  const auto i = static_cast<size_t>(item);
  return ListItemAttributes{
      .item = item,
      .frame = {.x = 0, .y = cumulativeY_[i], .width = layoutWidth_, .height = itemHeights_[i]}};
}

// With items at 0 to 100 and 110 to 150, both 100 and 105 give item 1, because an item ending
// exactly at the position is passed over. A position past the end gives the last item. An empty
// list gives 0, which is not a valid index, so callers check for that first.
int64_t RenderedListLayout::firstItemIndex(double below) const {
  const auto n = static_cast<int64_t>(cumulativeY_.size());
  if (n == 0) return 0;
  int64_t lo = 0;
  int64_t hi = n;  // first index whose bottom is below `below`
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const auto m = static_cast<size_t>(mid);
    if (below < cumulativeY_[m] + itemHeights_[m]) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return std::min(lo, n - 1);
}

// Finds the last item whose top lies strictly before the position: with tops 0 and 110, position
// 110 gives item 0. A position at or before the first top also gives 0.
int64_t RenderedListLayout::lastItemIndex(double above) const {
  const auto k =
      std::lower_bound(cumulativeY_.begin(), cumulativeY_.end(), above) - cumulativeY_.begin();
  return std::max<int64_t>(k, 1) - 1;
}

ListElementsInRect RenderedListLayout::layoutAttributesForElementsInRect(const LayoutRect& rect) {
  ListElementsInRect answer;
  const auto n = static_cast<int64_t>(cumulativeY_.size());
  if (n == 0) return answer;
  const int64_t first = firstItemIndex(rect.minY());
  const int64_t last = lastItemIndex(rect.maxY());
  // A rectangle wholly inside a gap gets here: between items 0 and 1, first is 1 and last is 0. It
  // returns before the glide band is touched.
  if (last < first) return answer;

  int64_t lo = 0;
  int64_t hi = 0;
  // A glide's band reaches no further than a viewport's height from the rect: units can be
  // taller than a viewport, and a short glide (one that follows the caret) would otherwise make
  // and measure the cells of several screens ahead in one frame.
  std::optional<std::pair<int64_t, int64_t>> reach;
  if (const double height = viewportHeightProvider ? viewportHeightProvider() : 0; height > 0) {
    reach = std::pair{firstItemIndex(rect.minY() - height), lastItemIndex(rect.maxY() + height)};
  }
  const auto band = updateGlideBand(first, last, reach);
  if (band) {
    lo = std::max<int64_t>(band->first, 0);
    hi = std::min(band->second, n - 1);
  } else {
    // Without a glide, a fixed number of extra items is kept on each side of the visible ones.
    const int64_t ring = std::max<int64_t>(retainedRingCount, 0);
    lo = std::max<int64_t>(first - ring, 0);
    hi = std::min(last + ring, n - 1);
  }
  // A band left past the end by removals during a glide clamps to nothing: no items.
  for (int64_t i = lo; i <= hi; ++i) {
    if (auto attributes = layoutAttributesForItem(0, i)) answer.items.push_back(*attributes);
  }
  appendCardDecorations(rect, answer.cards);
  return answer;
}

// Carries measured heights over to the items' new indices, so the next pass need not go back to
// estimates for items that merely shifted. Removed indices are those before the update and
// inserted ones those after it. Reloads leave the heights alone.
void RenderedListLayout::prepareForCollectionViewUpdates(
    const std::vector<ListUpdateItem>& updates) {
  std::vector<int64_t> inserted;
  std::vector<int64_t> deleted;
  for (const auto& update : updates) {
    switch (update.action) {
      case ListUpdateItem::Action::insert:
        if (update.item) inserted.push_back(*update.item);
        break;
      case ListUpdateItem::Action::remove:
        if (update.item) deleted.push_back(*update.item);
        break;
      case ListUpdateItem::Action::move:
        // A move scrambles indices in ways the re-keying below cannot follow.
        selfSizedHeights.clear();
        pendingRemeasure.clear();
        needsRebuild = true;
        return;
      case ListUpdateItem::Action::reload:
      case ListUpdateItem::Action::none:
        break;
    }
  }
  if (inserted.empty() && deleted.empty()) return;
  std::sort(inserted.begin(), inserted.end());
  std::sort(deleted.begin(), deleted.end());

  // Collected in a new map, since a shifted index can equal one that has not been moved yet.
  std::map<int64_t, double> heights;
  for (const auto& [k, h] : selfSizedHeights) {
    if (auto moved = rekey(k, deleted, inserted)) heights.emplace(*moved, h);
  }
  std::set<int64_t> remeasure;
  for (int64_t k : pendingRemeasure) {
    if (auto moved = rekey(k, deleted, inserted)) remeasure.insert(*moved);
  }
  selfSizedHeights = std::move(heights);
  pendingRemeasure = std::move(remeasure);
  // The data source may already answer the new count (a pass ran between the new unit list and
  // this update), so the count alone need not tell the next pass that heights moved.
  needsRebuild = true;
}

// Returns whether the configuration differs from the one held. It only marks the layout for a
// rebuild; asking for the pass is left to the caller.
bool RenderedListLayout::setSectionSheetConfiguration(
    std::optional<RenderedSectionSheetConfiguration> config) {
  if (config == sectionSheetConfiguration_) return false;
  const bool presenceChanged = config.has_value() != sectionSheetConfiguration_.has_value();
  const bool cardsChanged = drawsCards(config) != drawsCards(sectionSheetConfiguration_);
  sectionSheetConfiguration_ = std::move(config);
  // Without a configuration no card may be answered, so the ranges go at once instead of at the
  // next pass.
  if (!sectionSheetConfiguration_) sectionCardRanges_.clear();
  // Ranges are not collected while there is no configuration, so one that newly appears needs a
  // pass before any card can be found.
  if (presenceChanged || cardsChanged) needsRebuild = true;
  return true;
}

void RenderedListLayout::rebuildSectionCardRanges() {
  sectionCardRanges_.clear();
  if (!sectionSheetConfiguration_ || !dataSource) return;
  const auto n = static_cast<int64_t>(cumulativeY_.size());
  std::optional<uint64_t> openSection;
  int64_t start = 0;
  for (int64_t i = 0; i < n; ++i) {
    const auto section = dataSource->sectionOfItem(i);
    // Each run of neighbouring items in one section is one card: sections A, A, B give 0 to 1 and
    // 2 to 2. A section that returns after another one starts a new card.
    if (openSection && section == openSection) continue;
    if (openSection) sectionCardRanges_.push_back({.firstItem = start, .lastItem = i - 1});
    openSection = section;
    start = i;
  }
  if (openSection) sectionCardRanges_.push_back({.firstItem = start, .lastItem = n - 1});
}

// The frame is computed from the current tops and heights on each call, so it follows height
// changes between passes although the ranges themselves stay as they are.
std::optional<LayoutRect> RenderedListLayout::cardFrame(int64_t card) const {
  if (!sectionSheetConfiguration_ || card < 0 ||
      card >= static_cast<int64_t>(sectionCardRanges_.size())) {
    return std::nullopt;
  }
  const auto& range = sectionCardRanges_[static_cast<size_t>(card)];
  if (range.firstItem < 0 || range.lastItem >= static_cast<int64_t>(cumulativeY_.size()) ||
      range.lastItem >= static_cast<int64_t>(itemHeights_.size())) {
    return std::nullopt;
  }
  const double top = cumulativeY_[static_cast<size_t>(range.firstItem)];
  const auto last = static_cast<size_t>(range.lastItem);
  const double bottom = cumulativeY_[last] + itemHeights_[last];
  const double w = layoutWidth_;
  const auto& config = *sectionSheetConfiguration_;

  if (config.kind == RenderedSectionDecorationKind::spine) {
    constexpr double barWidth = 3;
    const bool heading = dataSource && dataSource->itemStartsWithSectionHeading(range.firstItem);
    const double headingShift = heading ? 12 : 0;
    // With items from 100 to 200 and a heading first, the bar runs from 104 to 208, provided the
    // content reaches that far. The clamps keep it inside the content and, sideways, inside the
    // layout width.
    const double y = std::max(top + headingShift - 8, 0.0);
    const double yEnd = std::min(bottom + 8, totalContentHeight_);
    return LayoutRect{
        .x = std::min(std::max(w - barWidth, 0.0), std::max(config.spineMetrics.leadingX, 0.0)),
        .y = y,
        .width = std::min(std::max(w, 0.0), barWidth),
        .height = std::max(yEnd - y, 0.0)};
  }
  const double scroller = legacyScrollerWidthProvider ? legacyScrollerWidthProvider() : 0;
  const double half = (w - scroller) * 0.5;
  // At width 600 with a scroller of 15 and a gutter of 20, the card starts at 35 and is 545 wide.
  // Holding the inset to half of what the scroller leaves keeps the width from going negative in a
  // narrow pane.
  const double inset = half < 0 ? 0 : std::min(std::max(config.metrics.sideGutter, 0.0), half);
  const double y = std::max(top - 6, 0.0);
  const double yEnd = std::min(bottom + 14, totalContentHeight_);
  return LayoutRect{.x = scroller + inset,
                    .y = y,
                    .width = std::max(w - 2 * inset - scroller, 0.0),
                    .height = std::max(yEnd - y, 0.0)};
}

std::optional<SectionCardAttributes> RenderedListLayout::cardDecorationAttributes(
    std::string_view kind, int64_t section, int64_t card) const {
  if (kind != sectionCardDecorationKind || !sectionSheetConfiguration_ || section != 0) {
    return std::nullopt;
  }
  auto frame = cardFrame(card);
  if (!frame) return std::nullopt;
  return SectionCardAttributes{
      .card = card, .frame = *frame, .zIndex = -1, .configuration = sectionSheetConfiguration_};
}

void RenderedListLayout::appendCardDecorations(const LayoutRect& rect,
                                               std::vector<SectionCardAttributes>& out) const {
  if (!sectionSheetConfiguration_ || sectionCardRanges_.empty()) return;
  const auto& config = *sectionSheetConfiguration_;
  // A shadow can reach into the rectangle while its card lies outside. Radius 4 with a vertical
  // offset of 2 gives a margin of 10, so a card ending less than 10 above the rectangle is still
  // included.
  const double margin = 2 * config.shadowRadius + std::abs(config.shadowOffset.height);
  const auto count = static_cast<int64_t>(sectionCardRanges_.size());
  const auto maxYOf = [&](int64_t k) { return cardFrame(k).value_or(LayoutRect{}).maxY(); };
  int64_t lo = 0;
  int64_t hi = count;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    // The search relies on card bottoms not decreasing with the index; the loop after it stops at
    // the first card that starts beyond the rectangle and its margin.
    if (maxYOf(mid) > rect.minY() - margin) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  for (int64_t k = lo; k < count; ++k) {
    const auto frame = cardFrame(k);
    if (!frame || frame->minY() >= rect.maxY() + margin) break;
    if (auto attributes = cardDecorationAttributes(sectionCardDecorationKind, 0, k)) {
      out.push_back(*attributes);
    }
  }
}

bool RenderedListLayout::isMotionActive() const {
  return (liveScrollingProvider && liveScrollingProvider()) ||
         (wheelScrollingProvider && wheelScrollingProvider()) || isFitDeferralActive();
}

// The item at the top of the viewport, which must not appear to move while heights above it
// change. There is none unless the pin is active and the visible top is known.
std::optional<int64_t> RenderedListLayout::aboveViewportAnchor() const {
  if (!aboveViewportPinActive || cumulativeY_.empty() || !visibleTopProvider) return std::nullopt;
  const auto top = visibleTopProvider();
  if (!top) return std::nullopt;
  return firstItemIndex(*top);
}

// Records a measured height and applies it without a full pass. If item 2 was laid out at 80 and
// measures 100, the tops from item 3 on and the total grow by 20; with the anchor at item 5, the
// returned offset adjustment is 20 as well, which keeps the visible content in place.
ListInvalidation RenderedListLayout::invalidationContextForPreferredHeight(int64_t item,
                                                                           double height) {
  ListInvalidation context{.items = {item}};
  if (item < 0) return context;
  const auto anchor = aboveViewportAnchor();  // before anything moves
  selfSizedHeights[item] = height;
  pendingRemeasure.erase(item);
  const auto count = static_cast<int64_t>(itemHeights_.size());
  // The item is not laid out yet, so the height waits in the store for the next pass.
  if (item >= count || itemHeights_.size() != cumulativeY_.size()) {
    needsRebuild = true;
    return context;
  }
  const auto index = static_cast<size_t>(item);
  const double delta = height - itemHeights_[index];
  if (delta == 0) return context;
  itemHeights_[index] = height;
  for (size_t i = index + 1; i < cumulativeY_.size(); ++i) cumulativeY_[i] += delta;
  totalContentHeight_ += delta;
  // The anchor item itself grows downwards from an unchanged top, so only items before it call for
  // an adjustment.
  if (anchor && item < *anchor) context.contentOffsetAdjustmentY += delta;
  return context;
}

// Only clears and marks; the caller still has to invalidate for a new pass to happen.
void RenderedListLayout::resetSelfSizedHeights() {
  ++resetSelfSizedHeightsCallCountForTesting;
  selfSizedHeights.clear();
  pendingRemeasure.clear();
  needsRebuild = true;
}

// Forgets the measured height and invalidates just this item. Its laid-out height stays in place
// until a new measurement or a pass replaces it, so nothing jumps in between.
void RenderedListLayout::requestRemeasure(int64_t item) {
  if (item < 0) return;
  selfSizedHeights.erase(item);
  pendingRemeasure.erase(item);
  emitInvalidation({.items = {item}});
}

void RenderedListLayout::keepMeasuredHeight(int64_t item, double measured) {
  if (item < 0 || item >= static_cast<int64_t>(itemHeights_.size()) ||
      selfSizedHeights.contains(item)) {
    return;
  }
  const double held = itemHeights_[static_cast<size_t>(item)];
  if (shouldInvalidateLayoutForPreferredHeight(measured, held)) return;
  // The laid-out height is stored, not the measured one, so nothing moves and the next pass
  // repeats this height instead of estimating again. A difference large enough to invalidate has
  // already returned above.
  selfSizedHeights[item] = held;
  pendingRemeasure.erase(item);
}

void RenderedListLayout::flushDeferredFits() {
  if (holidayDeferredFits.empty()) return;
  ListInvalidation invalidation{.items = {holidayDeferredFits.begin(), holidayDeferredFits.end()}};
  // Emptied before emitting, so fits added in response are kept for the next flush.
  holidayDeferredFits.clear();
  emitInvalidation(invalidation);
}

// Ends a deferral. If the heights suit the current width, only the waiting fits are sent out;
// otherwise every height is dropped, and the waiting fits with them, because the whole layout is
// redone anyway.
void RenderedListLayout::settleAfterDeferral() {
  if (!heightsMeasuredAtStaleWidth) {
    flushDeferredFits();
    return;
  }
  heightsMeasuredAtStaleWidth = false;
  selfSizedHeights.clear();
  pendingRemeasure.clear();
  holidayDeferredFits.clear();
  needsRebuild = true;
  emitInvalidation({.all = true});
}

// Freezes the width ahead of the next pass, by the same rule as rebuildLayout; a freeze already in
// force is kept.
void RenderedListLayout::beginLiveResizeFreeze() {
  if (frozenLiveResizeWidth_) return;
  const double keep = layoutWidth_ > 0 ? layoutWidth_ : viewportWidth();
  if (keep > 0) frozenLiveResizeWidth_ = keep;
}

void RenderedListLayout::endLiveResizeFreeze() {
  if (frozenLiveResizeWidth_) {
    const double frozen = *frozenLiveResizeWidth_;
    frozenLiveResizeWidth_.reset();
    const double width = viewportWidth();
    if (width > 0 && std::abs(width - frozen) >= layoutWidthTolerance) {
      // Marked before settling, since settleAfterDeferral decides by this flag whether to drop the
      // heights. If a pass has already lifted the freeze, it has set the flag itself and only the
      // settling remains.
      heightsMeasuredAtStaleWidth = true;
      needsRebuild = true;
    }
  }
  if (isInstanceActive()) {
    settleAfterDeferral();
  } else {
    ++devResizeSettleDeclines;  // the host settles when the instance becomes active
  }
}

void RenderedListLayout::resetGlideBand() {
  // Without a band there is nothing to give up, so no invalidation is sent.
  if (!glideBandLo && !glideBandHi && glideBandDirection == 0) return;
  glideBandLo.reset();
  glideBandHi.reset();
  glideBandDirection = 0;
  emitInvalidation({.all = true});
}

namespace {

// Blocks of 8 items: the band grows a block at a time so cells are not made and dropped on
// every frame of a glide.
int64_t blockStart(int64_t x) { return std::max<int64_t>(x, 0) & ~int64_t{7}; }
// Item 13 lies in the block from 8 to 15, so its start is 8 and its end 15. Negative indices count
// as 0.
int64_t blockEnd(int64_t x) { return std::max<int64_t>(x, 0) | int64_t{7}; }

}  // namespace

// Chooses the items to keep during a glide, or none when no glide runs, in which case the caller
// uses its fixed ring. The band is remembered between calls so that it advances steadily with the
// motion.
std::optional<std::pair<int64_t, int64_t>> RenderedListLayout::updateGlideBand(
    int64_t first, int64_t last, std::optional<std::pair<int64_t, int64_t>> reach) {
  if (!glideAnimatingProvider || !glideAnimatingProvider()) {
    glideBandLo.reset();
    glideBandHi.reset();
    glideBandDirection = 0;
    return std::nullopt;
  }
  const auto within = [&](int64_t lo, int64_t hi) {
    if (!reach) return std::pair{lo, hi};
    // The reach trims only what lies beyond the visible items, never the range from first to last:
    // with last at 22, a wanted end of 31 and a reach to 24, the band ends at 24.
    return std::pair{std::max(lo, std::min(reach->first, first)),
                     std::min(hi, std::max(reach->second, last))};
  };
  const int direction = glideDirectionProvider ? glideDirectionProvider() : 0;
  if (direction == 0) {
    // A glide with no direction yet starts no band; one that already has a band only widens it.
    if (!glideBandLo || !glideBandHi) return std::nullopt;
    const auto [lo, hi] = within(blockStart(first), blockEnd(last));
    glideBandLo = std::min(*glideBandLo, lo);
    glideBandHi = std::max(*glideBandHi, hi);
    return std::pair{*glideBandLo, *glideBandHi};
  }
  // The edges move only one way within a direction, so after a turn the old ones would hold the
  // band back.
  if (direction != glideBandDirection) {
    glideBandLo.reset();
    glideBandHi.reset();
    glideBandDirection = direction;
  }
  if (direction < 0) {
    const auto [lo, hi] = within(blockStart(first - 8), blockEnd(last));
    glideBandLo = glideBandLo ? std::min(*glideBandLo, lo) : lo;
    glideBandHi = glideBandHi ? std::min(*glideBandHi, hi) : hi;
  } else {
    // With items 20 to 30 visible and no trimming by the reach, the band is 16 to 39; at 25 to 35
    // it becomes 24 to 47. Both edges only go forward, so passed blocks are dropped and not taken
    // up again.
    const auto [lo, hi] = within(blockStart(first), blockEnd(last + 8));
    glideBandLo = glideBandLo ? std::max(*glideBandLo, lo) : lo;
    glideBandHi = glideBandHi ? std::max(*glideBandHi, hi) : hi;
  }
  return std::pair{*glideBandLo, *glideBandHi};
}

}  // namespace kestrow::rendered
