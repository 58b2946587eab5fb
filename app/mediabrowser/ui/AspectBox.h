#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace kestrow::mediabrowser::ui {

// Holds one child at a fixed width / height ratio (1: a square): its height follows the width
// it is given, whatever the child's own size, and the child fills it. A thumbnail area or a
// preview fitted to the width it is given. Main thread only.
class AspectBox final : public Gtk::Widget {
 public:
  explicit AspectBox(double ratio);
  ~AspectBox() override;
  AspectBox(const AspectBox&) = delete;
  AspectBox& operator=(const AspectBox&) = delete;

  void setChild(Gtk::Widget& child);
  [[nodiscard]] double ratio() const { return ratio_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                     int& minimum_baseline, int& natural_baseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void releaseChild();

  double ratio_;
  Gtk::Widget* child_ = nullptr;
  sigc::connection disposed_;
  int lastWidth_ = 0;
};

}  // namespace kestrow::mediabrowser::ui
