#pragma once

#include <cstdint>

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace kestrow::commands::ui {

// Holds one row of a reorderable list and shifts it for the drag's live preview: the child is
// allocated in place and moved by a transform, so the list's layout (and the frames the rows
// report) stays put; changes of the shift ease in and out over 0.18 s on the frame clock.
// Main thread only.
class ReorderableRow : public Gtk::Widget {
 public:
  static constexpr double slotAnimation = 0.18;

  ReorderableRow();
  ~ReorderableRow() override;

  void setChild(Gtk::Widget& child);
  // Moves the row to `offset` pixels below its place, animated unless told otherwise.
  enum class Motion { animated, immediate };
  void setOffset(double offset, Motion motion = Motion::animated);
  [[nodiscard]] double targetOffset() const { return to_; }
  [[nodiscard]] double drawnOffset() const { return current_; }
  // The eased shift `progress` (0 to 1) of the way from `from` to `to`.
  [[nodiscard]] static double easedOffset(double from, double to, double progress);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void stopAnimation();
  void releaseChild();

  Gtk::Widget* child_ = nullptr;
  sigc::connection disposed_;
  double from_ = 0;
  double to_ = 0;
  double current_ = 0;
  int64_t startTime_ = -1;
  guint tick_ = 0;
};

}  // namespace kestrow::commands::ui
