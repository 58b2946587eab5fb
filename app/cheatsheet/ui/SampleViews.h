#pragma once

#include <string_view>
#include <vector>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"

namespace Gtk {
class Box;
class Label;
class Widget;
}  // namespace Gtk

// The rendered samples of the callout, list, link, embed, block, timer, code and math examples.
// Each is a new managed widget drawn from the sheet's theme and rendered font; the values they
// show are fixed sample text. Main thread.
namespace kestrow::cheatsheet::ui {

// `text` on the rendered pane's callout card in the definition's palette colour, weight and
// slant.
[[nodiscard]] Gtk::Widget* calloutExample(const CheatSheetView& view, kf::TextView text,
                                          const markup::CalloutDefinition& definition);
// One line of spans in the content font, in secondary unless a span has a colour of its own.
[[nodiscard]] Gtk::Label* styledLine(const CheatSheetView& view, const InlineSpans& spans);
// A media file's stand-in: the symbol over the caption, in secondary at 60 %, on a 100 × 60
// tile of the code block background with a faint outline.
[[nodiscard]] Gtk::Widget* mediaPlaceholderTile(const CheatSheetView& view,
                                                std::string_view symbolName, kf::TextView caption);
// Two 6-point dots 3 points apart, in the timer colour and in tertiary.
[[nodiscard]] Gtk::Widget* phaseDots(const CheatSheetView& view);
// Lines of code on the code panel, in the fixed syntax colours, in the monospaced body font.
[[nodiscard]] Gtk::Widget* codePanel(const CheatSheetView& view,
                                     const std::vector<InlineSpans>& lines);
// The rows of a math panel on the math card.
[[nodiscard]] Gtk::Widget* mathResultCard(const CheatSheetView& view,
                                          const std::vector<MathPanelRow>& rows);
// The sample a rendered row of an example describes.
[[nodiscard]] Gtk::Widget* sampleRow(const CheatSheetView& view, const RenderedRow& row);

}  // namespace kestrow::cheatsheet::ui
