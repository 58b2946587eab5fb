#pragma once

#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "app/cheatsheet/CheatSheetView.h"

namespace kestrow::cheatsheet::ui {

class CheatSheetExampleBox;
class CheatSheetSourceBox;

// One example: the markup lines in their source box, and 6 points under it the rendered sample
// in its example box. Each half is as tall as its own content and as wide as the row.
// Main thread.
class CheatSheetExampleRow : public Gtk::Box {
 public:
  // `lines` in UTF-8; takes `content` (a managed widget) for the example box.
  CheatSheetExampleRow(const CheatSheetView& view, const std::vector<std::string>& lines,
                       Gtk::Widget& content);

  [[nodiscard]] CheatSheetSourceBox& sourceBox() { return *source_; }
  [[nodiscard]] CheatSheetExampleBox& exampleBox() { return *example_; }

 private:
  CheatSheetSourceBox* source_;
  CheatSheetExampleBox* example_;
};

}  // namespace kestrow::cheatsheet::ui
