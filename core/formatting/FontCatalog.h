#pragma once

#include <string_view>

namespace kestrow::formatting {

// The installed fonts, as far as choosing a face needs them. Families are UTF-8 names as the
// user typed them in the settings. Implemented on fontconfig by the rendered rows; tests fake it.
class FontCatalog {
 public:
  virtual ~FontCatalog() = default;

  // Whether a family of that name is installed.
  [[nodiscard]] virtual bool hasFamily(std::string_view family) const = 0;
  // Whether the family has a face of that boldness and slant (not a synthesized one).
  [[nodiscard]] virtual bool hasFace(std::string_view family, bool isBold, bool isItalic) const = 0;
};

}  // namespace kestrow::formatting
