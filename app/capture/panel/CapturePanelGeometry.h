#pragma once

#include <optional>

#include "platform/base/PlistValue.h"

// The capture panel's size and place, in the desktop's top-left coordinates: where it comes up
// in a work area, and how its frame follows the bar's preferred height so that the input line
// stays put on screen. GTK-free.

namespace kestrow::capture::panel {

inline constexpr double panelWidth = 744;
inline constexpr double cardWidth = 680;
// The transparent margin around the card on every side (room for its shadow).
inline constexpr double cardMargin = 32;
inline constexpr double initialBarHeight = 56;
inline constexpr double initialPanelHeight = initialBarHeight + 2 * cardMargin;

struct PanelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PanelRect&) const = default;
};

struct PanelPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PanelPoint&) const = default;
};

// The panel's top-left corner in `workArea` for a panel `panelHeight` high: the card centred
// across, its bottom edge a quarter of the work area's height above the work area's bottom.
[[nodiscard]] PanelPoint panelOrigin(const PanelRect& workArea, double panelHeight);

// What the bar reports with "textCaptureBarPreferredHeightChanged": its whole preferred height
// and the part of it above the input (the snippet and its seam).
struct BarHeightReport {
  double height = 0;
  double above = 0;
  bool operator==(const BarHeightReport&) const = default;
};

// Reads the notification's user info: "height" must be a finite number, otherwise there is
// no report; "above" is 0 when it is missing, not a number or not finite.
[[nodiscard]] std::optional<BarHeightReport> barHeightReport(const kf::PlistDictionary& userInfo);

// The last bar height applied to the panel, and the frame each new report gives it.
class CapturePanelHeight {
 public:
  [[nodiscard]] double lastAppliedBarHeight() const { return lastAppliedBarHeight_; }
  [[nodiscard]] double lastAboveHeight() const { return lastAboveHeight_; }

  // Takes a report for the panel's current `frame` (none: there is no panel yet, and nothing
  // is stored). Returns the new frame when it differs from `frame`: the top edge moves up by
  // the growth of the part above the input, the bottom edge down by the growth of the rest.
  // Changes below half a point are not applied; the height is never negative.
  [[nodiscard]] std::optional<PanelRect> apply(const BarHeightReport& report,
                                               const std::optional<PanelRect>& frame);

 private:
  double lastAppliedBarHeight_ = initialBarHeight;
  double lastAboveHeight_ = 0;
};

}  // namespace kestrow::capture::panel
