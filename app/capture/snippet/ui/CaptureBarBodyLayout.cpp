/*
 * Stacks three child widgets in a centred column: the snippet on top, the input, and the preview
 * row. Each allocation divides the height among them, places them and stores the shares and
 * frames, which drawing then uses to clip each child to its part. Children may be allocated taller
 * than their share, so the layout depends on that clipping. The host is told of a new height
 * later, from an idle callback, and not during the allocation itself.
 */
#include "app/capture/snippet/ui/CaptureBarBodyLayout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace kestrow::capture::ui {

namespace {

// The larger of the two heights, so a child is never allocated less than the minimum it reports.
// Both baselines go to `ignored`.
int naturalHeight(Gtk::Widget& child, int width) {
  int minimum = 0;
  int natural = 0;
  int ignored = 0;
  child.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
  return std::max(minimum, natural);
}

}  // namespace

CaptureBarBodyLayout::CaptureBarBodyLayout(Preferences preferences,
                                           std::optional<kf::Rgba> seamColor,
                                           std::function<void(double)> onHostHeightChange,
                                           Gtk::Widget& snippet, Gtk::Widget& input,
                                           Gtk::Widget& previewRow)
    : Glib::ObjectBase("KestrowCaptureBarBody"),
      preferences_(preferences),
      seamColor_(seamColor),
      onHostHeightChange_(std::move(onHostHeightChange)),
      snippet_(snippet),
      input_(input),
      previewRow_(previewRow) {
  set_name("capture-bar-body");
  set_hexpand(true);
  set_vexpand(true);
  snippet_.set_parent(*this);
  input_.set_parent(*this);
  previewRow_.set_parent(*this);
  // Managed, the layout is deleted only once the toolkit finalizes it, which must find no
  // children left: they go when it is disposed.
  signal_destroy().connect([this] { releaseChildren(); });
}

CaptureBarBodyLayout::~CaptureBarBodyLayout() {
  // The idle callback captures `this`, so it must not be left to run after destruction.
  idle_.disconnect();
  releaseChildren();
}

void CaptureBarBodyLayout::releaseChildren() {
  // Released at dispose, the children may be gone by the time the destructor runs.
  if (childrenReleased_) return;
  // Set before the unparent calls, so that a call arriving during them returns at once.
  childrenReleased_ = true;
  snippet_.unparent();
  input_.unparent();
  previewRow_.unparent();
}

void CaptureBarBodyLayout::setPreferences(Preferences preferences) {
  // Equal preferences return early and cause no new layout pass.
  if (preferences == preferences_) return;
  preferences_ = preferences;
  queue_resize();
}

void CaptureBarBodyLayout::setSeamColor(std::optional<kf::Rgba> color) {
  seamColor_ = color;
  queue_draw();
}

// Matches measure_vfunc, which ignores the size offered in the other direction.
Gtk::SizeRequestMode CaptureBarBodyLayout::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CaptureBarBodyLayout::measure_vfunc(Gtk::Orientation orientation, int /*forSize*/,
                                         int& minimum, int& natural, int& minimumBaseline,
                                         int& naturalBaseline) const {
  // In GTK, -1 means that the widget has no baseline.
  minimumBaseline = naturalBaseline = -1;
  // The minimum is 0 in both directions, so the children's own minimum sizes never force the
  // window to grow. What does not fit is clipped when drawn.
  minimum = 0;
  if (orientation == Gtk::Orientation::VERTICAL) {
    // Fills what it is offered; it would like every piece at its preferred height.
    natural = static_cast<int>(std::ceil(
        std::max(captureBarMinimumInputHeight, preferences_.inputPreferredHeight) +
        preferences_.snippetPreferredHeight + preferences_.previewRowMaxHeight));
    return;
  }
  // The widest child decides, up to the same cap that limits the column in size_allocate_vfunc.
  natural = 0;
  for (Gtk::Widget* child : {&snippet_, &input_, &previewRow_}) {
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = 0;
    child->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
    natural = std::max(natural, childNatural);
  }
  natural = std::min(natural, static_cast<int>(captureBarBodyMaxWidth));
}

void CaptureBarBodyLayout::size_allocate_vfunc(int width, int height, int /*baseline*/) {
  shares_ = shareCaptureBarHeight(height, preferences_.inputPreferredHeight,
                                  preferences_.snippetPreferredHeight,
                                  preferences_.previewRowMaxHeight);
  // The column is centred in whatever width exceeds the cap: with a cap of 600, a width of 1000
  // would give x = 200. A narrower width is used in full, with x = 0.
  const double columnWidth = std::min<double>(width, captureBarBodyMaxWidth);
  const double x = (width - columnWidth) / 2;
  const int childWidth = static_cast<int>(columnWidth);
  double y = 0;

  snippetFrame_ = {x, y, columnWidth, shares_.snippet};
  if (shares_.snippet > 0) {
    // Bottom-aligned: a taller snippet shows its last lines, next to the input.
    const int natural = std::max(naturalHeight(snippet_, childWidth),
                                 static_cast<int>(std::ceil(shares_.snippet)));
    // A child that is not child-visible is not mapped, so this has to be switched back on once the
    // snippet gets height again.
    snippet_.set_child_visible(true);
    // With a share of 60 and a natural height of 100, the child starts at y = -40 and ends at 60.
    // Its first 40 units lie above the frame and are clipped away.
    snippet_.size_allocate(Gtk::Allocation(static_cast<int>(x),
                                           static_cast<int>(shares_.snippet) - natural,
                                           childWidth, natural),
                           -1);
    y += shares_.snippet;
    // The width is held at 0 or more for a column narrower than two insets; snapshot_vfunc then
    // draws no seam.
    seamFrame_ = {x + captureBarSeamInset, y, std::max(columnWidth - 2 * captureBarSeamInset, 0.0),
                  1};
    if (seamColor_) y += 1;
  } else {
    snippet_.set_child_visible(false);
  }

  inputFrame_ = {x, y, columnWidth, shares_.input};
  // The input is placed from its top, unlike the snippet, so what exceeds its share is cut off at
  // the bottom.
  input_.size_allocate(Gtk::Allocation(static_cast<int>(x), static_cast<int>(y), childWidth,
                                       std::max(naturalHeight(input_, childWidth),
                                                static_cast<int>(shares_.input))),
                       -1);
  y += shares_.input;

  previewFrame_ = {x, y, columnWidth, shares_.preview};
  if (shares_.preview > 0) {
    previewRow_.set_child_visible(true);
    previewRow_.size_allocate(
        Gtk::Allocation(static_cast<int>(x), static_cast<int>(y), childWidth,
                        std::max(naturalHeight(previewRow_, childWidth),
                                 static_cast<int>(shares_.preview))),
        -1);
  } else {
    previewRow_.set_child_visible(false);
  }

  // Schedules a report only for a height that was neither told nor is already waiting. Before the
  // first report `toldHeight_` is empty and differs from any height, so the first allocation
  // schedules one. If 200 and then 220 arrive before the idle callback runs, the first callback is
  // disconnected and the host hears only 220.
  const double offered = height;
  if (toldHeight_ != offered && pendingHeight_ != offered) {
    pendingHeight_ = offered;
    idle_.disconnect();
    idle_ = Glib::signal_idle().connect([this] {
      if (pendingHeight_ && pendingHeight_ != toldHeight_) {
        // Stored before the call, so an allocation of the same height caused by the host schedules
        // nothing new.
        toldHeight_ = pendingHeight_;
        if (onHostHeightChange_) onHostHeightChange_(*toldHeight_);
      }
      pendingHeight_.reset();
      // Returning false removes the idle source after one run.
      return false;
    });
  }
}

// The frame is in this widget's coordinates, and GTK applies the child's own offset when it draws
// the child. Each pushed clip needs its pop, or the clip would also apply to whatever is drawn
// next.
void CaptureBarBodyLayout::snapshotClipped(Gtk::Widget& child, const Frame& frame,
                                           const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (frame.height <= 0 || frame.width <= 0) return;
  graphene_rect_t clip;
  graphene_rect_init(&clip, static_cast<float>(frame.x), static_cast<float>(frame.y),
                     static_cast<float>(frame.width), static_cast<float>(frame.height));
  gtk_snapshot_push_clip(snapshot->gobj(), &clip);
  gtk_widget_snapshot_child(gobj(), child.gobj(), snapshot->gobj());
  gtk_snapshot_pop(snapshot->gobj());
}

// Draws from the shares and frames of the last allocation. Children appear only because they are
// drawn explicitly here, so a new child would need its own call.
void CaptureBarBodyLayout::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (shares_.snippet > 0) snapshotClipped(snippet_, snippetFrame_, snapshot);
  // The colour is dereferenced below, so this condition may hold only while `seamColor_` is set.
  if (isSeamShown() && seamFrame_.width > 0) {
    const GdkRGBA color{static_cast<float>(seamColor_->red), static_cast<float>(seamColor_->green),
                        static_cast<float>(seamColor_->blue),
                        static_cast<float>(seamColor_->alpha)};
    graphene_rect_t seam;
    graphene_rect_init(&seam, static_cast<float>(seamFrame_.x), static_cast<float>(seamFrame_.y),
                       static_cast<float>(seamFrame_.width), 1.0F);
    gtk_snapshot_append_color(snapshot->gobj(), &color, &seam);
  }
  snapshotClipped(input_, inputFrame_, snapshot);
  if (shares_.preview > 0) snapshotClipped(previewRow_, previewFrame_, snapshot);
}

}  // namespace kestrow::capture::ui
