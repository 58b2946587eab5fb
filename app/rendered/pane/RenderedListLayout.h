#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/rendered/settings/SectionSurfaceStyle.h"

namespace kestrow::rendered {

struct LayoutRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  [[nodiscard]] double minY() const { return y; }
  [[nodiscard]] double maxY() const { return y + height; }
  bool operator==(const LayoutRect&) const = default;
};

// What the layout asks of the pane about its units. Indices are item indices of the pane's
// one-column list.
class ListLayoutDataSource {
 public:
  virtual ~ListLayoutDataSource() = default;
  [[nodiscard]] virtual int64_t unitCount() const = 0;
  // The gap above item `index` (index >= 1).
  [[nodiscard]] virtual double spacingBeforeItem(int64_t index) const = 0;
  [[nodiscard]] virtual double estimatedHeightForItem(int64_t index) const = 0;
  [[nodiscard]] virtual bool itemStartsWithSectionHeading(int64_t index) const = 0;
  // The identity of the section a section unit (whole, heading or slice) shows; none for
  // chrome, stubs and indices past the plan. Consecutive items of one section share a card.
  [[nodiscard]] virtual std::optional<uint64_t> sectionOfItem(int64_t index) const = 0;
};

// One change of a batch update, with the item index it names (after the update for an insert,
// before it for a delete). An update item without an index path has no `item`.
struct ListUpdateItem {
  enum class Action : uint8_t { insert, remove, reload, move, none };
  Action action = Action::none;
  std::optional<int64_t> item;

  bool operator==(const ListUpdateItem&) const = default;
};

// What the layout asks the list view to redo: `items` only, or everything with `all`. The
// offset adjustment moves the scroll position so the content under the viewport stays put.
struct ListInvalidation {
  bool all = false;
  std::vector<int64_t> items;
  double contentOffsetAdjustmentY = 0;

  bool operator==(const ListInvalidation&) const = default;
};

struct ListItemAttributes {
  int64_t item = 0;
  LayoutRect frame;

  bool operator==(const ListItemAttributes&) const = default;
};

inline constexpr std::string_view sectionCardDecorationKind = "RenderedSectionCardDecoration";

struct SectionCardAttributes {
  int64_t card = 0;
  LayoutRect frame;
  int zIndex = -1;  // behind the items
  std::optional<RenderedSectionSheetConfiguration> configuration;

  bool operator==(const SectionCardAttributes&) const = default;
};

// What a rect query answers: the items in index order, then the section cards meeting it.
struct ListElementsInRect {
  std::vector<ListItemAttributes> items;
  std::vector<SectionCardAttributes> cards;

  bool operator==(const ListElementsInRect&) const = default;
};

// The rendered pane's one-column layout: every item spans the width and sits below the
// previous one with the gap the data source gives. It keeps one top and one height per item,
// rebuilt as a whole only when the count, the width (by 0.5 points or more) or a flag asks
// for it, so that a scroll step, which invalidates the layout, costs an early return.
//
// Plain geometry over doubles: the viewport width and the motion state come from injected
// providers; the widget asks this object every question about positions (GTK allocates on
// the next frame, so child allocations are never a source of truth). Main thread only.
class RenderedListLayout {
 public:
  struct SectionCardRange {
    int64_t firstItem = 0;
    int64_t lastItem = 0;  // inclusive

    bool operator==(const SectionCardRange&) const = default;
  };

  RenderedListLayout() = default;
  RenderedListLayout(const RenderedListLayout&) = delete;
  RenderedListLayout& operator=(const RenderedListLayout&) = delete;

  // Borrowed; the owner sets nullptr before the data source goes away. While it is absent the
  // count is 0, the gap `interItemSpacing` and the estimate 80.
  ListLayoutDataSource* dataSource = nullptr;
  double interItemSpacing = 28;
  int64_t retainedRingCount = 0;  // a negative value counts as 0
  std::function<void()> didFirstPrepare;
  std::optional<std::string> devVaultPathTag;  // diagnostic only; never read

  // The width of the scroll view's content area; 0 (or no provider) when not hosted.
  std::function<double()> viewportWidthProvider;
  // The width of a legacy (always shown) vertical scroller, 0 for overlay scrollbars.
  std::function<double()> legacyScrollerWidthProvider;

  std::function<bool()> liveResizingProvider;
  bool forcedLiveResizingForTesting = false;
  std::function<bool()> instanceActiveProvider;  // absent: active
  std::optional<bool> forcedInstanceActiveForTesting;
  std::function<bool()> liveScrollingProvider;
  std::function<bool()> wheelScrollingProvider;
  // A keyboard glide is running, and its direction: +1 towards larger y, -1 smaller, 0 none.
  std::function<bool()> glideAnimatingProvider;
  std::function<int()> glideDirectionProvider;
  // The top of the visible area in layout coordinates; none while not hosted.
  std::function<std::optional<double>()> visibleTopProvider;
  // The height of the visible area; 0 (or no provider) when not hosted.
  std::function<double()> viewportHeightProvider;
  // Whether estimates below the visible area are worth measuring however far down they lie:
  // set by the view once the pane has drawn its first frame, so that only what the pane opens
  // on is measured before it.
  bool farEstimatesAllowed = false;
  // Receives the invalidations the layout asks for on its own (items to ask again, or all).
  std::function<void(const ListInvalidation&)> invalidate;

  std::optional<int64_t> glideBandLo;
  std::optional<int64_t> glideBandHi;
  int glideBandDirection = 0;
  int64_t devResizeSettleDeclines = 0;
  int64_t resetSelfSizedHeightsCallCountForTesting = 0;

  // The stored heights were measured at a width the layout no longer has.
  bool heightsMeasuredAtStaleWidth = false;
  bool needsRebuild = true;
  bool aboveViewportPinActive = false;
  int64_t devHeldStoreCondemnations = 0;

  // Measured heights by item index, and the items whose stored height must be measured again.
  std::map<int64_t, double> selfSizedHeights;
  std::set<int64_t> pendingRemeasure;
  std::set<int64_t> holidayDeferredFits;

  // Framework entry points.
  void prepareLayout() { rebuildLayout(); }
  void rebuildLayout();
  [[nodiscard]] LayoutRect collectionViewContentSize() const {
    return {.width = layoutWidth_, .height = totalContentHeight_};
  }
  [[nodiscard]] std::optional<ListItemAttributes> layoutAttributesForItem(int64_t section,
                                                                          int64_t item) const;
  // Not const: while a glide runs the query moves the glide band along.
  [[nodiscard]] ListElementsInRect layoutAttributesForElementsInRect(const LayoutRect& rect);
  [[nodiscard]] static bool shouldInvalidateLayoutForBoundsChange() { return true; }
  // Carries the measured heights across a batch update; the lists themselves are rebuilt by
  // the next prepareLayout since the count changed.
  void prepareForCollectionViewUpdates(const std::vector<ListUpdateItem>& updates);
  // Asks the list view for a whole layout pass (through `invalidate`); the pass itself returns
  // early unless the count, the width or a flag asks for a rebuild.
  void invalidateLayout() const { emitInvalidation({.all = true}); }

  // The smallest i with y < top(i) + height(i); n - 1 when none. Needs n > 0.
  [[nodiscard]] int64_t firstItemIndex(double below) const;
  // The last item whose top is above y; 0 when none.
  [[nodiscard]] int64_t lastItemIndex(double above) const;

  // Answers whether the configuration changed (the host then invalidates the layout).
  bool setSectionSheetConfiguration(std::optional<RenderedSectionSheetConfiguration> config);
  [[nodiscard]] const std::optional<RenderedSectionSheetConfiguration>& sectionSheetConfiguration()
      const {
    return sectionSheetConfiguration_;
  }

  // Section cards.
  void rebuildSectionCardRanges();
  [[nodiscard]] std::optional<LayoutRect> cardFrame(int64_t card) const;
  [[nodiscard]] std::optional<SectionCardAttributes> cardDecorationAttributes(std::string_view kind,
                                                                              int64_t section,
                                                                              int64_t card) const;
  [[nodiscard]] const std::vector<SectionCardRange>& sectionCardRanges() const {
    return sectionCardRanges_;
  }

  // Self-sizing. A cell whose preferred height differs by more than a point asks again.
  [[nodiscard]] static bool shouldInvalidateLayoutForPreferredHeight(double preferred,
                                                                     double original) {
    return std::abs(preferred - original) > 1.0;
  }
  // Takes in the height a cell measured for `item`, patching the lists in place; the answer
  // carries the offset adjustment that keeps the reading position when the pin is set.
  ListInvalidation invalidationContextForPreferredHeight(int64_t item, double height);
  void resetSelfSizedHeights();
  void forgetSelfSizedHeight(int64_t item) { selfSizedHeights.erase(item); }
  void requestRemeasure(int64_t item);
  // Takes in the height a cell measured at the layout's width for `item` when the column already
  // holds it (within a point, so no invalidation follows): the column's height stands as the
  // item's measured one. A stored height that was forgotten (the cell asked again after an edit)
  // and measured back unchanged would otherwise be estimated again by the next build of the lists
  // while the cell still shows the item.
  void keepMeasuredHeight(int64_t item, double measured);
  [[nodiscard]] bool isPendingRemeasure(int64_t item) const {
    return pendingRemeasure.contains(item);
  }

  // Motion.
  void flushDeferredFits();
  void settleAfterDeferral();
  void beginLiveResizeFreeze();
  void endLiveResizeFreeze();
  void resetGlideBand();
  // The band of items a glide keeps cells for, given the items [first, last] the rect meets;
  // `reach`, when given, bounds it to those items (but never inside [first, last]).
  std::optional<std::pair<int64_t, int64_t>> updateGlideBand(
      int64_t first, int64_t last, std::optional<std::pair<int64_t, int64_t>> reach = std::nullopt);
  [[nodiscard]] bool isMotionActive() const;

  // Motion state.
  [[nodiscard]] bool isLiveResizing() const;
  [[nodiscard]] bool isInstanceActive() const;
  [[nodiscard]] bool isFitDeferralActive() const { return isLiveResizing() || !isInstanceActive(); }

  [[nodiscard]] const std::vector<double>& cumulativeY() const { return cumulativeY_; }
  [[nodiscard]] const std::vector<double>& itemHeights() const { return itemHeights_; }
  [[nodiscard]] double totalContentHeight() const { return totalContentHeight_; }
  [[nodiscard]] double layoutWidth() const { return layoutWidth_; }
  [[nodiscard]] const std::optional<double>& frozenLiveResizeWidth() const {
    return frozenLiveResizeWidth_;
  }
  [[nodiscard]] bool hasFiredFirstPrepare() const { return hasFiredFirstPrepare_; }
  // How many times the lists were built; the early return does not count.
  [[nodiscard]] int64_t rebuildCount() const { return rebuildCount_; }
  // Whether the item the data source is estimating lies within a viewport's height of the
  // visible area, where it is about to be shown: only there is an estimate worth the cost of
  // measuring. Outside a build of the lists a hosted layout cannot place the item and answers
  // false; a layout that is not hosted answers true.
  [[nodiscard]] bool estimatingNearViewport() const;
  // Whether the item the data source is estimating starts inside the visible area: the pass
  // that builds the lists goes on to show it and measure it, so an exact estimate of it would
  // be thrown away at once. False outside a build of the lists and when not hosted.
  [[nodiscard]] bool estimatingInsideViewport() const;
  // Whether the item the data source is estimating starts below the visible area, where its
  // height moves no row in view. False outside a build of the lists and when not hosted.
  [[nodiscard]] bool estimatingBelowViewport() const;
  // Whether the lists are being built and the data source is asked for an estimate: one build
  // asks for every item in one go on the main thread, and nothing else runs until it ends.
  [[nodiscard]] bool isBuildingLists() const { return estimatingTop_.has_value(); }
  // Whether the last build of the lists declined an estimate for lying too far away.
  [[nodiscard]] bool declinedFarEstimate() const { return declinedFarEstimate_; }

 private:
  [[nodiscard]] double viewportWidth() const;
  [[nodiscard]] std::optional<int64_t> aboveViewportAnchor() const;
  void emitInvalidation(const ListInvalidation& invalidation) const {
    if (invalidate) invalidate(invalidation);
  }
  void buildLists(double width, int64_t count);
  void appendCardDecorations(const LayoutRect& rect, std::vector<SectionCardAttributes>& out) const;

  std::vector<double> cumulativeY_;
  std::vector<double> itemHeights_;
  double totalContentHeight_ = 0;
  double layoutWidth_ = 0;
  std::optional<double> frozenLiveResizeWidth_;
  bool hasFiredFirstPrepare_ = false;
  std::vector<SectionCardRange> sectionCardRanges_;
  std::optional<RenderedSectionSheetConfiguration> sectionSheetConfiguration_;
  int64_t rebuildCount_ = 0;
  // The top of the item being estimated, while the lists are built.
  std::optional<double> estimatingTop_;
  mutable bool declinedFarEstimate_ = false;
};

}  // namespace kestrow::rendered
