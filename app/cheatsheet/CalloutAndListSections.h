#pragma once

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"
#include "core/markup/CalloutDefinition.h"

// The built-in callouts section, one custom callout's section, and the "Lists" and "Inline
// Formatting" sections, written with the user's prefixes.
namespace kestrow::cheatsheet {

[[nodiscard]] SectionBlocks calloutsSection(const CheatSheetView& view);
// `prefix` is the callout's own prefix ("?" when it has none), `lowerName` its display name in
// lower case.
[[nodiscard]] SectionBlocks customCalloutSection(kf::TextView prefix, kf::TextView lowerName,
                                                 const markup::CalloutDefinition& definition);
// The section of the custom callout `calloutId`; empty when the store holds no such callout.
[[nodiscard]] SectionBlocks customCalloutSectionFor(const CheatSheetView& view,
                                                    kf::TextView calloutId);

[[nodiscard]] SectionBlocks listsSection(const CheatSheetView& view);
// The rendered side of the list example: numbered only, bullets only, or both.
[[nodiscard]] std::vector<RenderedRow> listExample(const CheatSheetView& view);
[[nodiscard]] SectionBlocks inlineFormattingSection(const CheatSheetView& view);

}  // namespace kestrow::cheatsheet
