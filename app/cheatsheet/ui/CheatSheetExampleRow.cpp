/*
 * Stacks a source box above an example box, both built from the same view. Both are managed
 * widgets, so the row's plain pointers hold as long as the boxes stay its children; the append
 * order is the display order.
 */
#include "app/cheatsheet/ui/CheatSheetExampleRow.h"

#include "app/cheatsheet/SheetMetrics.h"
#include "app/cheatsheet/ui/CheatSheetExampleBox.h"
#include "app/cheatsheet/ui/CheatSheetSourceBox.h"

namespace kestrow::cheatsheet::ui {

CheatSheetExampleRow::CheatSheetExampleRow(const CheatSheetView& view,
                                           const std::vector<std::string>& lines,
                                           Gtk::Widget& content)
    : Gtk::Box(Gtk::Orientation::VERTICAL, static_cast<int>(exampleRowSpacing)),
      source_(Gtk::make_managed<CheatSheetSourceBox>(view, lines)),
      example_(Gtk::make_managed<CheatSheetExampleBox>(view, content)) {
  set_hexpand(true);
  set_halign(Gtk::Align::FILL);
  append(*source_);
  append(*example_);
}

}  // namespace kestrow::cheatsheet::ui
