#pragma once

#include <gtkmm/box.h>

#include "app/cheatsheet/CheatSheetView.h"

namespace kestrow::cheatsheet::ui {

// The frame of a rendered sample: the content in a column (4 points between its children),
// 12 points in from the sides and 8 from the top and bottom, on a rounded panel of the rendered
// text colour at 4 % with a 1-point border of it at 8 % drawn inside the panel's edge, so the
// border never adds to the box's size. It spans the width offered; its height follows the
// content. It sets nothing on the content. Main thread.
class CheatSheetExampleBox : public Gtk::Box {
 public:
  // Takes `content` (a managed widget) as the column's one child.
  CheatSheetExampleBox(const CheatSheetView& view, Gtk::Widget& content);

  [[nodiscard]] Gtk::Box& column() { return column_; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba fill_;
  kf::Rgba border_;
  Gtk::Box column_;
};

}  // namespace kestrow::cheatsheet::ui
