#pragma once

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"
#include "platform/base/Rgba.h"

// The "Timers", "Code" and "Math" sections, written with the user's prefixes. Their rendered
// sides are fixed sample values: nothing is evaluated, highlighted or counted down.
namespace kestrow::cheatsheet {

[[nodiscard]] SectionBlocks timersSection(const CheatSheetView& view);
// The alarm example's time: 15:30 on 1 January 2026 as the user's locale settings write a time
// of day; empty without locale settings or when the calendar cannot form that date.
[[nodiscard]] kf::Text alarmExampleTime(const CheatSheetView& view);

[[nodiscard]] SectionBlocks codeSection(const CheatSheetView& view);
[[nodiscard]] SectionBlocks mathSection(const CheatSheetView& view);

// The code panels' syntax colours, fixed by whether the theme is dark.
[[nodiscard]] kf::Rgba keywordColor(bool isDark);
[[nodiscard]] kf::Rgba numberColor(bool isDark);
[[nodiscard]] kf::Rgba functionColor(bool isDark);
[[nodiscard]] kf::Rgba plainCodeColor(bool isDark);

// The total row of an aggregating block: "=", the total, two spaces and the annotation.
[[nodiscard]] MathPanelRow mathTotalRow(kf::TextView total, int64_t count,
                                        const std::string& functionName);
[[nodiscard]] MathPanelRow mathOperandRow(kf::TextView value, std::optional<kf::Text> op);

}  // namespace kestrow::cheatsheet
