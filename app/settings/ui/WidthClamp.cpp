/*
 * Fits one child into a limited width by answering GTK's measure and allocate calls itself. Both
 * go through `childWidth`, so the height asked for belongs to the width later given. The child is
 * parented by hand, so `releaseChild` must unparent it before the clamp is finalized.
 */
#include "app/settings/ui/WidthClamp.h"

#include <algorithm>

namespace kestrow::settings::ui {

WidthClamp::WidthClamp(int maximumWidth) : maximumWidth_(maximumWidth) {
  // Managed, the widget's destructor runs only once the toolkit has finalized it, and
  // finalizing must find no child left: it goes when the widget is disposed.
  disposed_ = signal_destroy().connect([this] { releaseChild(); });
}

WidthClamp::~WidthClamp() {
  // Disconnected first, so the handler cannot run on a half-destroyed object.
  disposed_.disconnect();
  releaseChild();
}

// Can run on dispose and again in the destructor; the null pointer makes the second run do
// nothing.
void WidthClamp::releaseChild() {
  if (child_ != nullptr) child_->unparent();
  child_ = nullptr;
}

void WidthClamp::setChild(Gtk::Widget& child) {
  // Releasing the same child before taking it again could destroy it.
  if (child_ == &child) return;
  releaseChild();
  child_ = &child;
  child_->set_parent(*this);
}

int WidthClamp::childMinimumWidth() const {
  if (child_ == nullptr) return 0;
  int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
  child_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline,
                  naturalBaseline);
  return minimum;
}

int WidthClamp::childWidth(int available) const {
  // With a maximum of 600 and a child minimum of 200, 800 gives 600, 400 gives 400 and 150 gives
  // 200.
  return std::max(childMinimumWidth(), std::min(available, maximumWidth_));
}

Gtk::SizeRequestMode WidthClamp::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WidthClamp::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                               int& natural, int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  minimum = natural = 0;
  if (child_ == nullptr || !child_->get_visible()) return;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    minimum = childMinimumWidth();
    natural = std::max(minimum, maximumWidth_);
    return;
  }
  // A negative `forSize` means no width was given.
  const int width = childWidth(forSize >= 0 ? forSize : maximumWidth_);
  int ignoredBaseline = -1;
  child_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignoredBaseline,
                  ignoredBaseline);
}

void WidthClamp::size_allocate_vfunc(int width, int height, int) {
  if (child_ == nullptr || !child_->get_visible()) return;
  const int childWidth = this->childWidth(width);
  // In a width of 800, a child 600 wide starts at 100.
  child_->size_allocate(Gtk::Allocation((width - childWidth) / 2, 0, childWidth, height), -1);
}

}  // namespace kestrow::settings::ui
