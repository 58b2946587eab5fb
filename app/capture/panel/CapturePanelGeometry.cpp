/*
 * Works out where the capture panel comes up and how its frame follows the height the bar reports.
 * A notification's user info becomes a report in barHeightReport(), and
 * CapturePanelHeight::apply() turns the report and the current frame into a new frame. The last
 * applied heights are kept between calls, so each report is measured against them.
 */
#include "app/capture/panel/CapturePanelGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrow::capture::panel {

namespace {

// Accepts a real or an integer entry; a missing key, another type, NaN or infinity gives none.
std::optional<double> finiteNumber(const kf::PlistDictionary& userInfo, std::string_view key) {
  const auto found = userInfo.find(key);
  if (found == userInfo.end()) return std::nullopt;
  double value = 0;
  if (const auto* real = found->second.getIf<double>()) {
    value = *real;
  } else if (const auto* integer = found->second.getIf<int64_t>()) {
    value = static_cast<double>(*integer);
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

PanelPoint panelOrigin(const PanelRect& workArea, double panelHeight) {
  // In a 1920 by 1080 work area at 0,0 a panel 120 high gets x = 960 - 340 - 32 = 588, bottom =
  // 1080 - (270 - 32) = 842 and y = 722.
  const double x = workArea.x + workArea.width / 2 - cardWidth / 2 - cardMargin;
  // The panel's bottom edge: a quarter of the height above the work area's bottom, less the
  // margin under the card.
  const double bottom = workArea.y + workArea.height - (0.25 * workArea.height - cardMargin);
  return {.x = x, .y = bottom - panelHeight};
}

std::optional<BarHeightReport> barHeightReport(const kf::PlistDictionary& userInfo) {
  const std::optional<double> height = finiteNumber(userInfo, "height");
  if (!height) return std::nullopt;
  return BarHeightReport{.height = *height, .above = finiteNumber(userInfo, "above").value_or(0)};
}

std::optional<PanelRect> CapturePanelHeight::apply(const BarHeightReport& report,
                                                   const std::optional<PanelRect>& frame) {
  // Compared with the applied values, not the last reported ones, so small changes add up until
  // they pass half a point.
  if (std::abs(report.height - lastAppliedBarHeight_) < 0.5 &&
      std::abs(report.above - lastAboveHeight_) < 0.5) {
    return std::nullopt;
  }
  if (!frame) return std::nullopt;
  const double newHeight = std::max(0.0, report.height + 2 * cardMargin);
  const double dH = newHeight - frame->height;
  // From heights 56 and 0 with the frame at y 722, a report of 100 with 30 above gives dA = 30: y
  // becomes 692, the height 164, and the bottom moves from 842 to 856.
  const double dA = report.above - lastAboveHeight_;
  PanelRect next = *frame;
  if (std::max(std::abs(dH), std::abs(dA)) > 0.5) {
    // Top-left coordinates: the top edge rises by dA, the rest grows downwards.
    next.y = frame->y - dA;
    next.height = newHeight;
  }
  lastAppliedBarHeight_ = report.height;
  lastAboveHeight_ = report.above;
  if (next == *frame) return std::nullopt;
  return next;
}

}  // namespace kestrow::capture::panel
