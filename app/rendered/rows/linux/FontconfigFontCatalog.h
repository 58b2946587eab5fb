#pragma once

#include <filesystem>
#include <string_view>

#include "core/formatting/FontCatalog.h"

namespace kestrow::platform {

// The installed families and faces as fontconfig lists them (any of a font's family names, case
// ignored). A face is bold from fontconfig's bold weight up and italic when not upright.
class FontconfigFontCatalog final : public formatting::FontCatalog {
 public:
  [[nodiscard]] bool hasFamily(std::string_view family) const override;
  [[nodiscard]] bool hasFace(std::string_view family, bool isBold, bool isItalic) const override;
};

// Adds the fonts of `folder` to the application's fontconfig configuration (the content fonts
// shipped with it); false when fontconfig refuses the folder.
bool registerApplicationFonts(const std::filesystem::path& folder);

}  // namespace kestrow::platform
