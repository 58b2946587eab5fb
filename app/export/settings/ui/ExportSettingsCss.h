#pragma once

#include <string>

#include "app/themes/Theme.h"
#include "platform/base/Rgba.h"

namespace kestrow::exporting::ui {

// The style sheet of the export destination screens in `theme`'s colours: text roles
// ("kestrow-export-primary", "-secondary", "-tertiary", "-completion-failure"), sizes ("-caption",
// "-caption2",
// "-callout", "-title3"), weights, the ghost buttons, pills, cards, callouts and fields.
// Hover changes fade in 0.15 s (the toolkit drops transitions when animations are off).
[[nodiscard]] std::string exportSettingsStyleSheet(const themes::Theme& theme);

// Loads the sheet for the default display, once per distinct sheet, for the process's life.
void useExportSettingsCss(const themes::Theme& theme);

// The desktop's accent colour, as the screens draw the current or selected element.
[[nodiscard]] kf::Rgba exportAccentColor();

}  // namespace kestrow::exporting::ui
