#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrow::rendered {

// Half-open run of item indices.
struct ItemRange {
  int64_t start = 0;
  int64_t end = 0;
  [[nodiscard]] bool isEmpty() const { return end <= start; }
  bool operator==(const ItemRange&) const = default;
};

enum class BatchAnimation : uint8_t { none, collapse };

// The pane's one-section list view and its layout, as the coordinator drives them. The widget
// adapter implements it; tests record the calls.
class CollectionPort {
 public:
  virtual ~CollectionPort() = default;

  [[nodiscard]] virtual std::vector<int64_t> visibleItems() const = 0;
  // Rebuilds the cells of these items from the data source.
  virtual void reloadItems(const std::vector<int64_t>& items) = 0;
  // Rebuilds the cells of those of these items that no longer show their item's current
  // content (a cell bound to the same section generation, width and environment is kept). By
  // default every one is rebuilt.
  virtual void reloadStaleItems(const std::vector<int64_t>& items) { reloadItems(items); }
  // Deletes then inserts, as one update (each run only when not empty). `completion` runs on
  // the main thread once the update is done; the adapter drops it when the view is gone.
  // `collapse` animates over 0.2 s.
  virtual void performBatchUpdate(ItemRange deletes, ItemRange inserts, BatchAnimation animation,
                                  std::function<void()> completion) = 0;
  // The reload that follows changes only what is collapsed, in cells that keep their indices:
  // its change of heights slides over 0.2 s, as a `collapse` batch update does. By default
  // nothing slides.
  virtual void animateNextHeightChange() {}
  // Asks the data source for everything again.
  virtual void reloadData() = 0;
  // Lays the view out now.
  virtual void layoutIfNeeded() = 0;

  // The layout's measured heights: one item's is forgotten, or all of them.
  virtual void forgetSelfSizedHeight(int64_t item) = 0;
  virtual void resetSelfSizedHeights() = 0;

  // The first visible y of the document (after a layout pass); none without a scroll view.
  [[nodiscard]] virtual std::optional<double> visibleTop() = 0;
  // The layout's column: the top and the height of each item, in order.
  [[nodiscard]] virtual std::vector<double> itemTops() const = 0;
  [[nodiscard]] virtual std::vector<double> itemHeights() const = 0;
  // The laid-out top of an item; none when the layout has no attributes for it.
  [[nodiscard]] virtual std::optional<double> itemFrameTop(int64_t item) const = 0;
  virtual void scrollTo(double y) = 0;
};

}  // namespace kestrow::rendered
