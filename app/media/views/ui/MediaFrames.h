#pragma once

#include <limits>

#include <gtkmm/box.h>

#include "platform/base/Rgba.h"

namespace kestrow::media::views::ui {

// A box that gives its one child a fixed aspect ratio: as wide as the width it is offered, at
// most `maxWidth`, and never taller than `maxHeight`, placed at the leading edge or centred. The
// child is clipped to rounded corners (all four, or the top two only). Main thread.
class FittedMediaFrame : public Gtk::Box {
 public:
  struct Shape {
    double aspect = 1;  // width over height
    double maxWidth = std::numeric_limits<double>::infinity();
    double maxHeight = 400;
    bool centred = false;
    double cornerRadius = 6;
    bool topCornersOnly = false;
  };
  FittedMediaFrame(Gtk::Widget& child, Shape shape);

  [[nodiscard]] const Shape& shape() const { return shape_; }
  // The child's place after the last allocation.
  [[nodiscard]] int childWidth() const { return box_.width; }
  [[nodiscard]] int childHeight() const { return box_.height; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  [[nodiscard]] double fittedWidth(double offered) const;

  struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  Gtk::Widget* child_;
  Shape shape_;
  Box box_;
};

// The copy flash over a card or picture: a rounded rectangle (corner radius 6) in the given
// colour at 0.25, faded in and out over 0.15 s; takes no clicks. Main thread.
class CopyFlashOverlay : public Gtk::Box {
 public:
  explicit CopyFlashOverlay(kf::Rgba color);
  void setActive(bool active);
  [[nodiscard]] bool isActive() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace kestrow::media::views::ui
