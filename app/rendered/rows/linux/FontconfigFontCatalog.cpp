/*
 * Answers whether a font family, or a bold or italic face of it, is installed by asking fontconfig
 * for a fresh listing on each call, with nothing cached. Both queries share one listing helper,
 * and the face query then tests the listed faces one by one until one fits. Folders registered
 * here go into the same current configuration that the listings read, so a query made after
 * registration sees their fonts too.
 */
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"

#include <memory>
#include <optional>
#include <string>

#include <fontconfig/fontconfig.h>

namespace kestrow::platform {

namespace {

struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// The faces fontconfig lists under `family`, with their weight and slant.
std::unique_ptr<FcFontSet, FontSetDeleter> facesOf(std::string_view family) {
  const std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // Listed patterns carry only the properties named here. Without weight and slant in the set,
  // faceMatches would fall back to its defaults and take every face for regular and upright.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return std::unique_ptr<FcFontSet, FontSetDeleter>(set);
}

// A face's weight or slant as a number; a variable font's range counts by its ends.
struct Span {
  double low = 0;
  double high = 0;
};

std::optional<Span> property(FcPattern* face, const char* object) {
  FcValue value;
  if (FcPatternGet(face, object, 0, &value) != FcResultMatch) return std::nullopt;
  if (value.type == FcTypeInteger) return Span{double(value.u.i), double(value.u.i)};
  if (value.type == FcTypeDouble) return Span{value.u.d, value.u.d};
  if (value.type == FcTypeRange) {
    double low = 0, high = 0;
    if (FcRangeGetDouble(value.u.r, &low, &high)) return Span{low, high};
  }
  return std::nullopt;
}

// The two weight tests look at opposite ends of the span, so a variable font running from 80 to
// 200 fits both regular (80 < 180) and bold (200 >= 200). A face that states no weight or slant
// counts as regular or roman.
bool faceMatches(FcPattern* face, bool isBold, bool isItalic) {
  const auto weight =
      property(face, FC_WEIGHT).value_or(Span{FC_WEIGHT_REGULAR, FC_WEIGHT_REGULAR});
  const auto slant = property(face, FC_SLANT).value_or(Span{FC_SLANT_ROMAN, FC_SLANT_ROMAN});
  const bool weightFits = isBold ? weight.high >= FC_WEIGHT_BOLD : weight.low < FC_WEIGHT_DEMIBOLD;
  const bool slantFits = isItalic ? slant.high > FC_SLANT_ROMAN : slant.low == FC_SLANT_ROMAN;
  return weightFits && slantFits;
}

}  // namespace

bool FontconfigFontCatalog::hasFamily(std::string_view family) const {
  if (family.empty()) return false;
  const auto faces = facesOf(family);
  return faces != nullptr && faces->nfont > 0;
}

bool FontconfigFontCatalog::hasFace(std::string_view family, bool isBold, bool isItalic) const {
  if (family.empty()) return false;
  const auto faces = facesOf(family);
  if (faces == nullptr) return false;
  for (int index = 0; index < faces->nfont; ++index) {
    if (faceMatches(faces->fonts[index], isBold, isItalic)) return true;
  }
  return false;
}

bool registerApplicationFonts(const std::filesystem::path& folder) {
  return FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.c_str())) == FcTrue;
}

}  // namespace kestrow::platform
