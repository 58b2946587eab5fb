/*
 * Finds the scrolled window around a list and presents its vertical adjustment as a
 * ReorderScrollView. The finder owns the view and gives it to the autoscroller, which reads
 * geometry and pointer from it and scrolls through it.
 */
#include "app/commands/ui/ReorderScrollFinder.h"

#include <utility>

namespace kestrow::commands::ui {

ScrolledReorderView::ScrolledReorderView(Glib::RefPtr<Gtk::Adjustment> adjustment)
    : adjustment_(std::move(adjustment)) {}

std::optional<ReorderScrollView::Geometry> ScrolledReorderView::geometry() const {
  if (!adjustment_) return std::nullopt;
  return Geometry{.visibleMinY = adjustment_->get_value(),
                  .visibleHeight = adjustment_->get_page_size(),
                  .contentHeight = adjustment_->get_upper() - adjustment_->get_lower()};
}

std::optional<double> ScrolledReorderView::pointerY() const {
  if (!pointerInView_ || !adjustment_) return std::nullopt;
  return *pointerInView_ + adjustment_->get_value();
}

// Stored relative to the viewport: y 500 at scroll 300 is kept as 200, and after scrolling to 340
// pointerY gives 540.
void ScrolledReorderView::setPointerY(std::optional<double> y) {
  pointerInView_.reset();
  if (y && adjustment_) pointerInView_ = *y - adjustment_->get_value();
}

void ScrolledReorderView::scrollTo(double minY) {
  if (adjustment_) adjustment_->set_value(minY);
}

void ReorderScrollFinder::update(Gtk::Widget& inside) {
  Gtk::Widget* widget = &inside;
  Gtk::ScrolledWindow* scrolled = nullptr;
  while (widget != nullptr && scrolled == nullptr) {
    scrolled = dynamic_cast<Gtk::ScrolledWindow*>(widget);
    widget = widget->get_parent();
  }
  // Keeping the view for an unchanged window also keeps the pointer place stored in it.
  if (scrolled == found_ && view_) return;
  found_ = scrolled;
  view_ = scrolled != nullptr ? std::make_shared<ScrolledReorderView>(scrolled->get_vadjustment())
                              : nullptr;
  autoscroller_.scrollView = view_;
}

}  // namespace kestrow::commands::ui
