#include "app/mediabrowser/ui/AspectBox.h"

#include <cmath>

#include <glibmm/main.h>

namespace kestrow::mediabrowser::ui {

AspectBox::AspectBox(double ratio)
    : Glib::ObjectBase("KestrowMediaAspectBox"),
      ratio_(ratio > 0 && std::isfinite(ratio) ? ratio : 1.0) {
  // Managed, the widget's destructor runs only once the toolkit has finalized it, and finalizing
  // must find no child left: it goes when the widget is disposed.
  disposed_ = signal_destroy().connect([this] { releaseChild(); });
}

AspectBox::~AspectBox() {
  disposed_.disconnect();
  releaseChild();
}

void AspectBox::releaseChild() {
  if (child_ != nullptr) child_->unparent();
  child_ = nullptr;
}

void AspectBox::setChild(Gtk::Widget& child) {
  if (child_ != nullptr) child_->unparent();
  child_ = &child;
  child_->set_parent(*this);
}

Gtk::SizeRequestMode AspectBox::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void AspectBox::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum,
                              int& natural, int& minimum_baseline, int& natural_baseline) const {
  minimum_baseline = -1;
  natural_baseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    // The child never widens it: it takes the width its parent gives.
    minimum = 0;
    natural = 0;
    return;
  }
  // Asked without a width (a viewport sizing its content), the width it last had answers.
  const int width = for_size >= 0 ? for_size : lastWidth_;
  const int height = static_cast<int>(std::lround(width / ratio_));
  minimum = height;
  natural = height;
}

void AspectBox::size_allocate_vfunc(int width, int height, int baseline) {
  if (width != lastWidth_) {
    lastWidth_ = width;
    // Measured again once this layout pass is over.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { queue_resize(); }, *this));
  }
  if (child_ != nullptr) child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace kestrow::mediabrowser::ui
