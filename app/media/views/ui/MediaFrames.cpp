/*
 * Gives one child a fixed aspect ratio, and tints a picture for a moment after a copy. GTK
 * measures the frame first and then allocates it; both steps go through fittedWidth(), so the
 * height asked for suits the width the child gets. The allocation stores the child's place in
 * box_, which the snapshot then uses as its clip. The flash keeps no timer: setActive() switches a
 * style class and CSS does the fading.
 */
#include "app/media/views/ui/MediaFrames.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>

#include "app/themes/CssColour.h"

namespace kestrow::media::views::ui {

FittedMediaFrame::FittedMediaFrame(Gtk::Widget& child, Shape shape)
    : Glib::ObjectBase("KestrowFittedMediaFrame"), child_(&child), shape_(shape) {
  // Written as a negation so that NaN is caught as well as zero and negatives; the aspect is a
  // divisor below.
  if (!(shape_.aspect > 0)) shape_.aspect = 1;
  set_hexpand(true);
  // GTK would ask a layout manager instead of the measure and allocate overrides below, so the
  // box's own is removed.
  set_layout_manager({});
  append(child);
}

Gtk::SizeRequestMode FittedMediaFrame::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// The height limit is applied as a width: with an aspect of 1.5 and a maxHeight of 400, an offer
// of 800 gives 600, and an offer of 300 stays 300.
double FittedMediaFrame::fittedWidth(double offered) const {
  return std::max(0.0, std::min({offered, shape_.maxWidth, shape_.maxHeight * shape_.aspect}));
}

void FittedMediaFrame::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                     int& natural, int& minimumBaseline,
                                     int& naturalBaseline) const {
  int childMinimum = 0;
  int childNatural = 0;
  int ignored = -1;
  child_->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
  minimumBaseline = naturalBaseline = -1;
  const double widest = fittedWidth(std::numeric_limits<double>::infinity());
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    minimum = childMinimum;
    natural = std::max(childMinimum, static_cast<int>(std::floor(widest)));
    return;
  }
  const double width = forSize >= 0 ? fittedWidth(forSize) : widest;
  minimum = natural = std::max(childMinimum, static_cast<int>(std::floor(width / shape_.aspect)));
}

void FittedMediaFrame::size_allocate_vfunc(int width, int height, int baseline) {
  (void)baseline;
  int childMinimumWidth = 0;
  int ignored = 0;
  int ignoredBaseline = -1;
  child_->measure(Gtk::Orientation::HORIZONTAL, -1, childMinimumWidth, ignored, ignoredBaseline,
                  ignoredBaseline);
  // The height given can narrow the child too: 500 by 200 at aspect 1.5 gives a child of 300 by
  // 200, at x 100 if centred. The child's own minimum wins over the ratio, as GTK expects no
  // widget to be allocated less.
  const double fitted = std::min(fittedWidth(width), height * shape_.aspect);
  const int childWidth = std::max(childMinimumWidth, static_cast<int>(std::floor(fitted)));
  int childMinimumHeight = 0;
  child_->measure(Gtk::Orientation::VERTICAL, childWidth, childMinimumHeight, ignored,
                  ignoredBaseline, ignoredBaseline);
  const int childHeight =
      std::max(childMinimumHeight,
               std::min(height, static_cast<int>(std::floor(childWidth / shape_.aspect))));
  box_ = {.x = shape_.centred ? std::max(0, (width - childWidth) / 2) : 0,
          .y = 0,
          .width = childWidth,
          .height = childHeight};
  child_->size_allocate(Gtk::Allocation(box_.x, box_.y, box_.width, box_.height), -1);
}

void FittedMediaFrame::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(static_cast<float>(box_.x), static_cast<float>(box_.y),
                         static_cast<float>(box_.width), static_cast<float>(box_.height));
  const auto radius = static_cast<float>(shape_.cornerRadius);
  const graphene_size_t round = GRAPHENE_SIZE_INIT(radius, radius);
  const graphene_size_t square = GRAPHENE_SIZE_INIT(0, 0);
  GskRoundedRect rounded;
  // The corners run clockwise from the top left, so the last two are the bottom ones.
  gsk_rounded_rect_init(&rounded, &bounds, &round, &round, shape_.topCornersOnly ? &square : &round,
                        shape_.topCornersOnly ? &square : &round);
  gtk_snapshot_push_rounded_clip(snapshot->gobj(), &rounded);
  snapshot_child(*child_, snapshot);
  gtk_snapshot_pop(snapshot->gobj());
}

CopyFlashOverlay::CopyFlashOverlay(kf::Rgba color) {
  set_name("copyFlash");
  set_can_target(false);
  set_hexpand(true);
  set_vexpand(true);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      "* { opacity: 0; transition: opacity 150ms ease-out; "
      "background-color: " +
      themes::cssColour(color.withAlpha(color.alpha * 0.25)) +
      "; border-radius: 6px; } *.shown { opacity: 1; }");
  // Added to this widget's own style context, so the `*` rules reach no other widget.
  get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void CopyFlashOverlay::setActive(bool active) {
  active_ = active;
  if (active) {
    add_css_class("shown");
  } else {
    remove_css_class("shown");
  }
}

}  // namespace kestrow::media::views::ui
