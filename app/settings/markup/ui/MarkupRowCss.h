#pragma once

#include "app/themes/Theme.h"

namespace kestrow::settings::ui {

// The style of the markup settings rows (prefix fields, symbol buttons, the "T", messages) in
// the theme's colours, for the whole display: one style sheet, loaded again only when the
// theme's colours change. Main thread, after the toolkit started.
void useMarkupRowCss(const themes::Theme& theme);

}  // namespace kestrow::settings::ui
