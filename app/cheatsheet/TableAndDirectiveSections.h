#pragma once

#include <optional>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"

// The "Tables", "Media", "Move", "Write To", "Find & Replace" and "Footnotes" sections, written
// with the user's prefixes. Their rendered sides are fixed: no formula is evaluated and no
// media file is loaded.
namespace kestrow::cheatsheet {

[[nodiscard]] SectionBlocks tablesSection(const CheatSheetView& view);
// "Glue a format hint to the doubled prefix …", its hints written with the table prefix.
[[nodiscard]] SheetRuns tableFormatHintCaption(const CheatSheetView& view);

[[nodiscard]] SectionBlocks mediaSection(const CheatSheetView& view);
[[nodiscard]] SectionBlocks moveSection(const CheatSheetView& view);
[[nodiscard]] SectionBlocks writeToSection(const CheatSheetView& view);

// One rendered item of `type` showing `text`, as the find examples draw it.
[[nodiscard]] RenderedRow findExampleItem(markup::ItemType type, kf::Text text);
[[nodiscard]] SectionBlocks findSection(const CheatSheetView& view);
// The footnote colour: the theme's colour for footnote definitions, else its metadata colour.
[[nodiscard]] themes::PlatformColor footnoteColor(const CheatSheetView& view);
[[nodiscard]] SectionBlocks footnotesSection(const CheatSheetView& view);

// The host of the sample web addresses: one reserved for examples.
inline constexpr char sampleHost[] = "example.com";

}  // namespace kestrow::cheatsheet
