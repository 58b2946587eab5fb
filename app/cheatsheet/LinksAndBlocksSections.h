#pragma once

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"

// The "Links & Embeds" and "Multi-Line Blocks" sections, written with the user's prefixes.
namespace kestrow::cheatsheet {

[[nodiscard]] SectionBlocks linksAndEmbedsSection(const CheatSheetView& view);
[[nodiscard]] SectionBlocks multiLineBlocksSection(const CheatSheetView& view);

}  // namespace kestrow::cheatsheet
