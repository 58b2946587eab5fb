#pragma once

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"

namespace Gtk {
class Box;
class Label;
class Widget;
}  // namespace Gtk

// Draws a section's blocks into its column: paragraphs and captions as labels with their
// prefix labels set in place, examples as source box over rendered panel. Main thread.
namespace kestrow::cheatsheet::ui {

void appendBlocks(Gtk::Box& column, const CheatSheetView& view, const SectionBlocks& blocks);

// A paragraph (content font, secondary) or caption (caption font, tertiary) of `runs`.
[[nodiscard]] Gtk::Label* makeRunsLabel(const CheatSheetView& view, const SheetRuns& runs,
                                        bool caption);
// A heading inside an example: the title over a 1-point rule, 8 points apart.
[[nodiscard]] Gtk::Box* exampleHeading(const CheatSheetView& view, kf::TextView title);
// A task inside an example: its circle or check mark centred in a frame one rendered line
// high, then its text; tops aligned, 8 points apart, 2 above and below.
[[nodiscard]] Gtk::Box* exampleTask(const CheatSheetView& view, bool done, kf::TextView text);

}  // namespace kestrow::cheatsheet::ui
