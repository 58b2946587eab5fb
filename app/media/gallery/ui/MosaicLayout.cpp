/*
 * Measures and places gallery tiles with the mosaic engine. Measuring, allocation and drawing
 * share one cached result, keyed by width and ratios, so the engine runs again just when either
 * changes. Children and ratios are matched by index, and callers have to supply both in the same
 * order.
 */
#include "app/media/gallery/ui/MosaicLayout.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/snapshot.h>

namespace kestrow::media::gallery::ui {

MosaicLayout::MosaicLayout(MosaicTuning tuning)
    : Glib::ObjectBase("KestrowMosaicLayout"), tuning_(tuning) {
  set_name("mosaicLayout");
  set_hexpand(true);
  set_overflow(Gtk::Overflow::HIDDEN);
  // The box only owns the children (and lets them go when it goes); this class places them.
  set_layout_manager({});
}

void MosaicLayout::append(Gtk::Widget& child) {
  Gtk::Box::append(child);
  // The raw pointers keep the order of appending, which is the order of the frames.
  children_.push_back(&child);
  queue_resize();
}

void MosaicLayout::setAspectRatios(std::vector<double> ratios) {
  if (ratios == aspectRatios_) return;
  aspectRatios_ = std::move(ratios);
  // A changed list invalidates the frames.
  if (cache_.aspectRatios != aspectRatios_) cache_.width = -1;
  queue_resize();
}

void MosaicLayout::refresh(double width) const {
  // Without a usable width the previous result stays in the cache.
  if (!(width > 0)) return;
  if (width == cache_.width && cache_.aspectRatios == aspectRatios_) return;
  MosaicResult result = MosaicLayoutEngine::layout(aspectRatios_, tuning_, width);
  ++layoutRuns_;
  cache_.width = width;
  cache_.aspectRatios = aspectRatios_;
  cache_.frames = std::move(result.frames);
  cache_.totalHeight = result.totalHeight;
}

double MosaicLayout::heightForWidth(double width) const {
  // GTK passes -1 when the width is open. The height is then worked out for the natural width
  // reported below, 660 for a target of 220.
  const double laidOut = width >= 0 ? width : 3 * tuning_.targetRowHeight;
  refresh(laidOut);
  return cache_.totalHeight;
}

Gtk::SizeRequestMode MosaicLayout::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void MosaicLayout::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                 int& natural, int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    // A minimum of 0 lets the mosaic shrink to whatever width its parent has.
    minimum = 0;
    natural = static_cast<int>(std::lround(std::max(0.0, 3 * tuning_.targetRowHeight)));
    return;
  }
  // Rounded up, since overflow is hidden and a fraction lost here would cut the last row.
  minimum = natural = static_cast<int>(std::ceil(std::max(0.0, heightForWidth(forSize))));
}

void MosaicLayout::size_allocate_vfunc(int width, int height, int baseline) {
  (void)height;
  (void)baseline;
  refresh(width);
  // Children and ratios are set by separate calls, so their counts can differ for a while;
  // children beyond the frames are neither placed nor drawn.
  placed_ = std::min(children_.size(), cache_.frames.size());
  for (std::size_t i = 0; i < placed_; ++i) {
    const MosaicRect& frame = cache_.frames[i];
    Gtk::Widget& child = *children_[i];
    int ignored = 0;
    int ignoredBaseline = -1;
    // The toolkit wants every child measured before it is placed.
    child.measure(Gtk::Orientation::HORIZONTAL, -1, ignored, ignored, ignoredBaseline,
                  ignoredBaseline);
    const int x = static_cast<int>(std::lround(frame.x));
    const int y = static_cast<int>(std::lround(frame.y));
    // Rounds the edges and not the size, so rounding errors do not add up along a row: x 10.4 with
    // width 20.4 spans 10 to 31, while the width alone would round to 20.
    const int right = static_cast<int>(std::lround(frame.x + frame.width));
    const int bottom = static_cast<int>(std::lround(frame.y + frame.height));
    child.size_allocate(Gtk::Allocation(x, y, std::max(0, right - x), std::max(0, bottom - y)), -1);
  }
}

void MosaicLayout::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // Draws just the children that the last allocation placed.
  for (std::size_t i = 0; i < placed_ && i < children_.size(); ++i) {
    snapshot_child(*children_[i], snapshot);
  }
}

}  // namespace kestrow::media::gallery::ui
