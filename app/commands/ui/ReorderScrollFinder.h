#pragma once

#include <memory>
#include <optional>

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include "app/commands/ReorderAutoscroller.h"

namespace kestrow::commands::ui {

// A scrolled window as the autoscroller sees it: its vertical adjustment, and the pointer's
// last place as the drag reported it. The pointer stays where it is on the screen while the
// content scrolls under it, so its content y follows the scrolling.
class ScrolledReorderView final : public ReorderScrollView {
 public:
  explicit ScrolledReorderView(Glib::RefPtr<Gtk::Adjustment> adjustment);

  [[nodiscard]] std::optional<Geometry> geometry() const override;
  [[nodiscard]] std::optional<double> pointerY() const override;
  void scrollTo(double minY) override;

  // The pointer's y in content coordinates, as of the current scroll position.
  void setPointerY(std::optional<double> y);

 private:
  Glib::RefPtr<Gtk::Adjustment> adjustment_;
  // The pointer's y from the top of the visible area.
  std::optional<double> pointerInView_;
};

// Hands an autoscroller the scroll view around a list: the first scrolled window at or above
// `inside`. Keeps the view it made alive (the autoscroller only holds it weakly).
class ReorderScrollFinder {
 public:
  explicit ReorderScrollFinder(ReorderAutoscroller& autoscroller) : autoscroller_(autoscroller) {}
  // Finds the scrolled window again; none when there is none.
  void update(Gtk::Widget& inside);
  [[nodiscard]] ScrolledReorderView* view() const { return view_.get(); }

 private:
  ReorderAutoscroller& autoscroller_;
  Gtk::ScrolledWindow* found_ = nullptr;
  std::shared_ptr<ScrolledReorderView> view_;
};

}  // namespace kestrow::commands::ui
