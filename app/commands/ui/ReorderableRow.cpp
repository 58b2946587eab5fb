/*
 * Wraps one child and draws it shifted vertically without changing the row's own size. setOffset
 * picks a target, a tick callback moves `current_` towards it frame by frame, and
 * size_allocate_vfunc turns `current_` into the child's transform.
 */
#include "app/commands/ui/ReorderableRow.h"

#include <gtk/gtk.h>

#include "platform/base/Easing.h"

namespace kestrow::commands::ui {

ReorderableRow::ReorderableRow() {
  set_overflow(Gtk::Overflow::VISIBLE);
  // Managed, the widget's destructor runs only once the toolkit has finalized it, and finalizing
  // must find no child left: it goes when the widget is disposed.
  disposed_ = signal_destroy().connect([this] { releaseChild(); });
}

ReorderableRow::~ReorderableRow() {
  // The handler captures `this`, so it must not run once the members are gone.
  disposed_.disconnect();
  stopAnimation();
  releaseChild();
}

void ReorderableRow::releaseChild() {
  // Runs on destroy and again from the destructor; the cleared pointer makes the second run do
  // nothing.
  if (child_ != nullptr) child_->unparent();
  child_ = nullptr;
}

void ReorderableRow::setChild(Gtk::Widget& child) {
  if (child_ != nullptr) child_->unparent();
  child_ = &child;
  child_->set_parent(*this);
}

double ReorderableRow::easedOffset(double from, double to, double progress) {
  return from + (to - from) * kf::easeInOut(progress);
}

void ReorderableRow::setOffset(double offset, Motion motion) {
  // An immediate call for the current target still goes on while an animation is under way, so
  // that it ends at once.
  if (offset == to_ && (motion == Motion::animated || current_ == offset)) return;
  to_ = offset;
  // An unmapped widget gets no frames to animate on, so the shift is applied directly.
  if (motion == Motion::immediate || !get_mapped()) {
    stopAnimation();
    current_ = offset;
    queue_allocate();
    return;
  }
  // Starting from the drawn position avoids a jump when the target changes midway. A callback
  // already running is kept; the negative start time makes it restart its clock on the next frame.
  from_ = current_;
  startTime_ = -1;
  if (tick_ != 0) return;
  tick_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(gobj()),
      +[](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
        auto* self = static_cast<ReorderableRow*>(data);
        const int64_t now = gdk_frame_clock_get_frame_time(clock);
        if (self->startTime_ < 0) self->startTime_ = now;
        // Frame time is in microseconds: 0.18 s is 180000, so 90000 after the start gives 0.5.
        const double progress = static_cast<double>(now - self->startTime_) / (slotAnimation * 1e6);
        self->current_ = easedOffset(self->from_, self->to_, progress);
        self->queue_allocate();
        if (progress < 1) return G_SOURCE_CONTINUE;
        // Returning G_SOURCE_REMOVE drops the callback, so its id is cleared for stopAnimation and
        // the next setOffset.
        self->tick_ = 0;
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void ReorderableRow::stopAnimation() {
  if (tick_ == 0) return;
  gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tick_);
  tick_ = 0;
}

Gtk::SizeRequestMode ReorderableRow::get_request_mode_vfunc() const {
  return child_ != nullptr ? child_->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ReorderableRow::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                   int& natural, int& minimumBaseline, int& naturalBaseline) const {
  minimum = natural = 0;
  minimumBaseline = naturalBaseline = -1;
  if (child_ == nullptr || !child_->get_visible()) return;
  child_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void ReorderableRow::size_allocate_vfunc(int width, int height, int baseline) {
  if (child_ == nullptr || !child_->get_visible()) return;
  graphene_point_t shift{.x = 0.f, .y = static_cast<float>(current_)};
  GskTransform* transform = gsk_transform_translate(nullptr, &shift);
  // Takes the transform.
  gtk_widget_allocate(child_->gobj(), width, height, baseline, transform);
}

}  // namespace kestrow::commands::ui
