/*
 * Answers font queries from a fixed set of faces, so results don't depend on the fonts installed
 * on the machine.
 */
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "core/formatting/FontCatalog.h"

namespace kestrow::formatting {

// Installed families and their faces, as a test declares them.
class FakeFontCatalog final : public FontCatalog {
 public:
  struct Face {
    std::string family;
    bool isBold = false;
    bool isItalic = false;
    // std::set needs an order; this one compares family, then bold, then italic.
    auto operator<=>(const Face&) const = default;
  };

  FakeFontCatalog() = default;
  explicit FakeFontCatalog(std::set<Face> faces) : faces_(std::move(faces)) {}

  [[nodiscard]] bool hasFamily(std::string_view family) const override {
    return std::any_of(faces_.begin(), faces_.end(),
                       [&](const Face& face) { return face.family == family; });
  }
  // Matches the exact face: a family declared only in bold passes hasFamily() but has no regular
  // face here.
  [[nodiscard]] bool hasFace(std::string_view family, bool isBold, bool isItalic) const override {
    return faces_.contains(Face{std::string(family), isBold, isItalic});
  }

 private:
  std::set<Face> faces_;
};

}  // namespace kestrow::formatting
