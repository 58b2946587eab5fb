#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrow::rendered {

class RenderedListLayout;

// The tallest height a cell may report; larger, infinite or not-a-number measurements never
// reach the layout.
inline constexpr double maxCellHeight = 500000;

// The height a cell keeps from one measurement: the measured height (at least 1) when it is
// usable, else the proposed height when that is usable, else 1.
[[nodiscard]] double acceptedCellHeight(double measured, double proposed);

// Measures a body at a width; answers its fitting height.
using BodyMeasure = std::function<double(double width)>;

// The self-sizing state of a section cell and its rules. The widget owns one per cell and
// hands it the layout, the item the cell shows now (none while unknown) and how to measure its
// mounted body. Main thread.
class SectionCellSizing {
 public:
  double lastMeasuredWidth = 0;
  double lastMeasuredHeight = 0;  // 0: not measured yet
  bool suspendIntrinsicInvalidationDuringMeasure = false;
  bool pendingSelfSizeRequery = false;
  bool isApplyingBoundBody = false;
  // How many times the body was measured (a diagnostic for tests and benchmarks).
  int64_t measureCount = 0;

  // The height the cell answers for `proposedHeight` at `width`. With no usable width, during
  // motion (the item then waits in the layout's deferred fits) or without a body the proposed
  // height comes back unchanged. A width within half a point of the last measurement reuses
  // it; a first measurement at the layout's width reuses the layout's stored height.
  double preferredHeight(double width, double proposedHeight, RenderedListLayout* layout,
                         std::optional<int64_t> item, bool hasBody, const BodyMeasure& measure);

  // The mounted body reported a new intrinsic size.
  void handleIntrinsicSizeInvalidation(RenderedListLayout* layout, std::optional<int64_t> item);
  // Asks the layout to measure the item again (not while mounting, not re-entrantly).
  void requerySelfSize(RenderedListLayout* layout, std::optional<int64_t> item);
  // Clears the binding's measurement (reuse, or a new body).
  void forgetMeasurement() {
    lastMeasuredWidth = 0;
    lastMeasuredHeight = 0;
    pendingSelfSizeRequery = false;
  }
};

// The chrome cell's height: measured every time (it is cheap), deferred only during a live
// resize (the item then waits in the layout's deferred fits). A height measured at the layout's
// width that the column already holds stands as the item's measured one, as for a section cell.
[[nodiscard]] double chromeCellPreferredHeight(double width, double proposedHeight,
                                               RenderedListLayout* layout,
                                               std::optional<int64_t> item,
                                               const BodyMeasure& measure);

// The chrome cell's reaction to a new intrinsic size of its body.
class ChromeCellSizing {
 public:
  bool isApplyingBoundBody = false;
  bool pendingSelfSizeRequery = false;
  void requerySelfSize(RenderedListLayout* layout, std::optional<int64_t> item);
};

}  // namespace kestrow::rendered
