/*
 * Lays out two borrowed panes and an owned divider in one row. setPaneVisibility stores the two
 * flags and queues a resize; GTK then measures and allocates, and both steps pass the same flags
 * to splitPaneWidths, so the size asked for and the size given out follow one rule. The
 * constructor parents the three children and the destructor must unparent them.
 */
#include "app/window/ui/SplitPaneView.h"

#include <algorithm>
#include <cmath>

namespace kestrow::window::ui {

namespace {

// Places `child` centred in the frame [frameX, frameX + frameWidth), `width` wide (never less
// than the child's own minimum, which the frame then clips).
void allocateCentred(Gtk::Widget& child, double frameX, double frameWidth, double width,
                     int height) {
  int minimum = 0;
  int natural = 0;
  int minimumBaseline = -1;
  int naturalBaseline = -1;
  child.measure(Gtk::Orientation::HORIZONTAL, height, minimum, natural, minimumBaseline,
                naturalBaseline);
  // The minimum wins over the wanted width. In a 400 wide frame at 0, a width of 300 with a
  // minimum of 200 gives x = 50; a minimum of 500 gives x = -50, so the excess hangs over both
  // edges equally.
  const int allocated = std::max(minimum, static_cast<int>(std::lround(width)));
  const int x = static_cast<int>(std::lround(frameX + (frameWidth - allocated) / 2));
  child.size_allocate(Gtk::Allocation(x, 0, allocated, height), -1);
}

}  // namespace

SplitPaneView::SplitPaneView(Gtk::Widget& textPane, Gtk::Widget& renderedPane)
    : Glib::ObjectBase("KestrowSplitPaneView"), textPane_(&textPane), renderedPane_(&renderedPane) {
  set_overflow(Gtk::Overflow::HIDDEN);
  add_css_class("kestrow-split");
  divider_.add_css_class("kestrow-split-divider");
  textPane_->set_parent(*this);
  divider_.set_parent(*this);
  renderedPane_->set_parent(*this);
}

SplitPaneView::~SplitPaneView() {
  // GTK expects a widget to have no children left when it is finalized. The divider is a member,
  // so it has to be detached here, before members are destroyed.
  textPane_->unparent();
  divider_.unparent();
  renderedPane_->unparent();
}

void SplitPaneView::setPaneVisibility(bool showTextPane, bool showRenderedPane) {
  showTextPane_ = showTextPane;
  showRenderedPane_ = showRenderedPane;
  textPane_->set_visible(showTextPane);
  // The divider follows the rendered pane alone, and size_allocate_vfunc likewise places the two
  // together or not at all.
  divider_.set_visible(showRenderedPane);
  renderedPane_->set_visible(showRenderedPane);
  queue_resize();
}

Gtk::SizeRequestMode SplitPaneView::get_request_mode_vfunc() const {
  // Neither dimension depends on the other, which is why measure_vfunc ignores the size it is
  // given.
  return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SplitPaneView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = -1;
  naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    // The frames' minimums; the row may run past the offer, so no more is asked.
    const SplitPaneWidths widths = splitPaneWidths(0, showTextPane_, showRenderedPane_);
    // Rounded up so that a fractional row width is never under-asked. The natural width is at
    // least 800: a minimum of 500 gives 800, one of 1000 stays 1000.
    minimum = static_cast<int>(std::ceil(widths.rowWidth()));
    natural = std::max(minimum, 800);
    return;
  }
  minimum = 0;
  natural = 0;
  // The row is as tall as its tallest visible pane: minimums of 120 and 200 give 200. With both
  // panes hidden the height stays 0.
  for (const Gtk::Widget* child : {textPane_, renderedPane_}) {
    if (!child->get_visible()) continue;
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = -1;
    int ignoredNatural = -1;
    child->measure(Gtk::Orientation::VERTICAL, -1, childMinimum, childNatural, ignored,
                   ignoredNatural);
    minimum = std::max(minimum, childMinimum);
    natural = std::max(natural, childNatural);
  }
}

void SplitPaneView::size_allocate_vfunc(int width, int height, int) {
  // Kept in the member because widths() reports the last allocation.
  widths_ = splitPaneWidths(width, showTextPane_, showRenderedPane_);
  if (textPane_->get_visible()) {
    allocateCentred(*textPane_, 0, widths_.textFrame, widths_.textContent, height);
  }
  if (!widths_.showsDivider) return;
  const double dividerX = widths_.textFrame;
  divider_.size_allocate(Gtk::Allocation(static_cast<int>(std::lround(dividerX)), 0,
                                         static_cast<int>(SplitPaneWidths::dividerWidth), height),
                         -1);
  allocateCentred(*renderedPane_, dividerX + SplitPaneWidths::dividerWidth, widths_.renderedFrame,
                  widths_.renderedContent, height);
}

}  // namespace kestrow::window::ui
