#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "app/commands/BottomZoneDetectorView.h"

namespace kestrow::commands::ui {

// Feeds a pane's pointer and window state to a BottomZoneDetectorView: a capture-phase motion
// controller on the pane (so it also sees the motion over a web view inside it), the window's
// "is-active", and the pane's mapping and size. Borrows `pane`, which must outlive it. Main
// thread only.
class BottomZoneHoverDetector {
 public:
  BottomZoneHoverDetector(GtkWidget* pane, double zoneHeight, std::function<void(bool)> onChange);
  ~BottomZoneHoverDetector();
  BottomZoneHoverDetector(const BottomZoneHoverDetector&) = delete;
  BottomZoneHoverDetector& operator=(const BottomZoneHoverDetector&) = delete;

  [[nodiscard]] BottomZoneDetectorView& view() { return view_; }
  void setZoneHeight(double height);
  // Re-reads the pane's size and place (a layout change the adaptor was not told of).
  void refreshPlacement();

 private:
  [[nodiscard]] BottomZoneDetectorView::Placement currentPlacement() const;
  [[nodiscard]] std::optional<ZonePoint> pointerInWindow() const;
  void joinedWindow();
  void leftWindow();
  void motion(double x, double y);

  GtkWidget* pane_;
  BottomZoneDetectorView view_;
  GtkEventController* motion_ = nullptr;
  GtkWindow* window_ = nullptr;
  gulong activeHandler_ = 0;
  std::vector<std::pair<gpointer, gulong>> handlers_;
  // Whether the window was ever active. A display without a window manager never makes it
  // active: until it is, the window counts as active, so its pointer is still followed.
  bool seenActive_ = false;
  // Whether the last motion since the pointer entered the pane was in the strip.
  std::optional<bool> trackedInside_;
};

}  // namespace kestrow::commands::ui
