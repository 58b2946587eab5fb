#pragma once

#include <vector>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"

// The sections "Headings & Sections" and "Tasks & Completions", written with the user's
// prefixes.
namespace kestrow::cheatsheet {

[[nodiscard]] SectionBlocks headingsSection(const CheatSheetView& view);
[[nodiscard]] SectionBlocks tasksSection(const CheatSheetView& view);
// "The prefix after ⟨removal⟩ picks the target type. Works with ⟨targets⟩."
[[nodiscard]] SheetRuns removalTargetsCaption(const CheatSheetView& view);

}  // namespace kestrow::cheatsheet
