#pragma once

#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/cheatsheet/CheatSheetView.h"

namespace kestrow::cheatsheet::ui {

// The upper half of an example: the markup lines as the user types them, one plain label a
// line in the monospaced body font (never the rendered font, never markup, never selectable),
// a blank line kept one line high, long lines wrapping. The lines sit 8 points in from the
// sides and 6 from the top and bottom on a rounded panel of the rendered text colour at 8 %,
// spanning the width offered. Main thread.
class CheatSheetSourceBox : public Gtk::Box {
 public:
  // `lines` in UTF-8, top to bottom.
  CheatSheetSourceBox(const CheatSheetView& view, const std::vector<std::string>& lines);

  [[nodiscard]] const std::vector<Gtk::Label*>& lineLabels() const { return lineLabels_; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba fill_;
  Gtk::Box lines_{Gtk::Orientation::VERTICAL, 0};
  std::vector<Gtk::Label*> lineLabels_;
};

}  // namespace kestrow::cheatsheet::ui
