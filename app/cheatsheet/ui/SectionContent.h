#pragma once

#include <functional>
#include <map>

#include "app/cheatsheet/CheatSheetView.h"

namespace Gtk {
class Box;
}

namespace kestrow::cheatsheet::ui {

// Fills a section's column (leading-aligned, 8 points between its children) with the section's
// paragraphs and examples, for the section `anchor` (a custom callout's names its callout).
using SectionContentBuilder =
    std::function<void(Gtk::Box& column, const CheatSheetView& view, const SectionAnchor& anchor)>;
// One builder per kind of section; a kind without one is not shown.
using SectionContentBuilders = std::map<SectionAnchor::Kind, SectionContentBuilder>;

// The sections the program draws.
[[nodiscard]] const SectionContentBuilders& sheetSectionContent();

// The kinds `builders` can draw, as the sheet's view takes them.
[[nodiscard]] SectionKindSet kindsWithContent(const SectionContentBuilders& builders);

}  // namespace kestrow::cheatsheet::ui
