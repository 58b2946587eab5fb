#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace kestrow::settings::ui {

// Holds one child at most `maximumWidth` wide (never under the child's own minimum), centred in
// the width it is given. Its height is measured for the width the child will really get, so a
// child whose height grows as it narrows (wrapped text, a grid of tiles) is given the height it
// needs: a centred child measured for the full width would be allocated less than it draws.
// Main thread.
class WidthClamp final : public Gtk::Widget {
 public:
  explicit WidthClamp(int maximumWidth);
  ~WidthClamp() override;
  WidthClamp(const WidthClamp&) = delete;
  WidthClamp& operator=(const WidthClamp&) = delete;

  // Replaces the child (managed widgets are destroyed with the clamp).
  void setChild(Gtk::Widget& child);
  [[nodiscard]] Gtk::Widget* child() const { return child_; }

  // The width the child gets out of `available`.
  [[nodiscard]] int childWidth(int available) const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  [[nodiscard]] int childMinimumWidth() const;
  void releaseChild();

  int maximumWidth_;
  Gtk::Widget* child_ = nullptr;
  sigc::connection disposed_;
};

}  // namespace kestrow::settings::ui
