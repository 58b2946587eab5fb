#pragma once

#include <gtkmm/widget.h>

namespace kestrow::rendered::test {

// Holds one child at its own size and counts the measures the toolkit asked of it. A measure
// answered from the toolkit's cache asks nothing, and only a resize queued below the bin clears
// that cache: a count that stays put across a change proves nothing below queued a resize, so
// that no layout of the window was asked for.
class CountingBin : public Gtk::Widget {
 public:
  explicit CountingBin(Gtk::Widget& child) : child_(child) { child_.set_parent(*this); }
  ~CountingBin() override { child_.unparent(); }

  [[nodiscard]] int measures() const { return measures_; }

  // Measured and allocated at `width`, as a parent lays it out.
  void layOut(int width) {
    int minimum = 0;
    int natural = 0;
    int baseline = -1;
    measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
    size_allocate(Gtk::Allocation(0, 0, width, natural), -1);
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
  }
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    ++measures_;
    child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
  }
  void size_allocate_vfunc(int width, int height, int) override {
    child_.size_allocate(Gtk::Allocation(0, 0, width, height), -1);
  }

 private:
  Gtk::Widget& child_;
  mutable int measures_ = 0;
};

}  // namespace kestrow::rendered::test
