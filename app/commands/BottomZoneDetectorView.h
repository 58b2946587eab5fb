#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Log.h"

namespace kestrow::commands {

// Where a zone report came from.
enum class BottomZoneReportSource {
  stripEnter,
  stripExit,
  trackingMoved,
  forwardedMove,
  keySync,
  rebuildSync
};

[[nodiscard]] std::string_view rawValue(BottomZoneReportSource source);
[[nodiscard]] std::optional<BottomZoneReportSource> bottomZoneReportSource(std::string_view raw);
inline constexpr std::array allBottomZoneReportSources{
    BottomZoneReportSource::stripEnter,    BottomZoneReportSource::stripExit,
    BottomZoneReportSource::trackingMoved, BottomZoneReportSource::forwardedMove,
    BottomZoneReportSource::keySync,       BottomZoneReportSource::rebuildSync};

struct ZonePoint {
  double x = 0;
  double y = 0;
  bool operator==(const ZonePoint&) const = default;
};

struct ZoneRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  // Minimum edges inside, maximum edges outside.
  [[nodiscard]] bool contains(ZonePoint point) const {
    return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
  }
  [[nodiscard]] bool isEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const ZoneRect&) const = default;
};

// Decides whether the pointer is in the strip `zoneHeight` high along the bottom of a pane, from
// the toolkit's events as the pane's adaptor hands them over, and reports every decision to
// `onChange`. The strip's own crossings are trusted; moves and syncs re-check the pointer and
// log a "correction" when they find the flag wrong; every change is logged as a "transition"
// (category "hoverZone", debug level). Coordinates are the pane's, y growing downwards; the
// adaptor also gives the pane's place in its window for the log. Main thread only.
class BottomZoneDetectorView {
 public:
  explicit BottomZoneDetectorView(std::string identity);
  BottomZoneDetectorView(const BottomZoneDetectorView&) = delete;
  BottomZoneDetectorView& operator=(const BottomZoneDetectorView&) = delete;

  std::function<void(bool)> onChange;

  // The pane's layout: its bounds (origin 0,0), where they lie in the window, whether it is in
  // a window and whether that window is active. A change of size rebuilds and resyncs.
  struct Placement {
    double width = 0;
    double height = 0;
    ZonePoint originInWindow;
    bool inWindow = false;
    bool isActive = false;
    bool operator==(const Placement&) const = default;
  };

  [[nodiscard]] double zoneHeight() const { return zoneHeight_; }
  [[nodiscard]] bool lastInZone() const { return lastInZone_; }
  [[nodiscard]] const Placement& placement() const { return placement_; }
  // The visually lowest min(max(zoneHeight, 0), height) points of the pane.
  [[nodiscard]] ZoneRect stripRect() const;
  // Whether the strip is tracked at all: in a window, a zone above 0 and non-empty bounds.
  [[nodiscard]] bool isTracking() const;

  // Assigning another height rebuilds (and then syncs with `pointer`, in window coordinates).
  void setZoneHeight(double height, std::optional<ZonePoint> pointer);
  // The pane was laid out anew: rebuilds and syncs when its size or window changed.
  void setPlacement(Placement placement, std::optional<ZonePoint> pointer);
  // Joined a window (or left it, with `inWindow` false): the flag drops silently, then rebuilds.
  void moveToWindow(Placement placement, std::optional<ZonePoint> pointer);

  void stripEntered();
  void stripExited();
  // A pointer motion over the pane, in window coordinates.
  void pointerMoved(ZonePoint windowPoint, BottomZoneReportSource source);
  void windowBecameActive(std::optional<ZonePoint> pointer);
  void windowResignedActive();
  // Re-checks the pointer and reports in every case.
  void syncWithPointer(std::optional<ZonePoint> pointer, BottomZoneReportSource source);

  // "(x,y)" and "(x,y,width,height)", each number in its shortest exact form with at least one
  // decimal ("48.0").
  [[nodiscard]] static std::string formatNumber(double value);
  [[nodiscard]] static std::string formatPoint(ZonePoint point);
  [[nodiscard]] static std::string formatRect(const ZoneRect& rect);

 private:
  void rebuild(std::optional<ZonePoint> pointer);
  void evaluate(ZonePoint windowPoint, BottomZoneReportSource source, bool force);
  void report(bool inZone);
  void logCorrection(BottomZoneReportSource source, bool to, ZonePoint windowPoint) const;
  void logTransition(BottomZoneReportSource source, bool from, bool to) const;
  [[nodiscard]] ZonePoint toLocal(ZonePoint windowPoint) const;
  [[nodiscard]] ZoneRect boundsRect() const;
  [[nodiscard]] ZoneRect frameInWindow() const;

  std::string identity_;
  kf::Logger log_{"hoverZone"};
  double zoneHeight_ = 0;
  Placement placement_;
  bool lastInZone_ = false;
};

}  // namespace kestrow::commands
