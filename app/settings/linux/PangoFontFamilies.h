#pragma once

#include <set>
#include <string>

#include "app/settings/SettingsFontCatalog.h"

namespace kestrow::platform {

// The family names of the default font map, exactly as Pango lists them.
[[nodiscard]] std::set<std::string> pangoInstalledFontFamilies();

// The process's font catalog over the installed families (read once, on first use). Main thread.
[[nodiscard]] settings::FontCatalog& applicationFontCatalog();

}  // namespace kestrow::platform
