/*
 * Translates values found in a note document: raw style numbers become paragraph styles, and image
 * type identifiers become file extensions. Both lookups are exact matches against fixed lists and
 * share no state.
 */
#include "app/clipboard/NotesClipboardSchema.h"

#include <array>
#include <utility>

namespace kestrow::clipboard::NotesClipboardSchema {

// Numbers in the gaps, such as 3 or 5 to 99, give none, so a caller has to handle an unknown
// style.
std::optional<StyleType> styleType(uint64_t raw) {
  switch (raw) {
    case 0:
      return StyleType::title;
    case 1:
      return StyleType::heading;
    case 2:
      return StyleType::subheading;
    case 4:
      return StyleType::monospaced;
    case 100:
      return StyleType::bulletDotted;
    case 101:
      return StyleType::bulletDashed;
    case 102:
      return StyleType::numbered;
    case 103:
      return StyleType::checkbox;
    default:
      return std::nullopt;
  }
}

std::string utiToExtension(std::string_view typeIdentifier) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> table{{
      {"public.jpeg", "jpg"},
      {"public.png", "png"},
      {"com.compuserve.gif", "gif"},
      {"org.webmproject.webp", "webp"},
      {"public.heic", "heic"},
      {"public.tiff", "tiff"},
      {"com.microsoft.bmp", "bmp"},
      {"public.avif", "avif"},
  }};
  // The comparison is case-sensitive, so "public.PNG" matches no entry and ends at the fallback.
  for (const auto& [identifier, extension] : table) {
    if (identifier == typeIdentifier) return std::string(extension);
  }
  return "jpg";
}

}  // namespace kestrow::clipboard::NotesClipboardSchema
