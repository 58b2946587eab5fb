// Arbitrary bytes as a theme file: decoding fails or gives a document that encodes and
// decodes back to itself; the document then resolves (against itself and one complete
// parent) to a theme or an error in bounded time and stack, whatever its tokens do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/themes/ThemeDocument.h"
#include "core/themes/ThemeResolver.h"

namespace {

using kestrow::themes::ChromeBlock;
using kestrow::themes::EditorBlock;
using kestrow::themes::OKLCH;
using kestrow::themes::RenderedBlock;
using kestrow::themes::ResolvedTheme;
using kestrow::themes::ThemeDocument;
using kestrow::themes::ThemeResolver;

const ThemeDocument& baseDocument() {
  static const ThemeDocument document = [] {
    ThemeDocument base{.id = u"base", .displayName = u"Base"};
    const kf::Text grey = u"{grey}";
    base.tokens = kestrow::themes::ThemeMap{{u"grey", u"#808080"}};
    base.palette = kestrow::themes::ThemeMap{{u"accent.primary", u"system:controlAccentColor"}};
    EditorBlock editor;
    for (const auto& field : EditorBlock::fields()) editor.*field.member = grey;
    RenderedBlock rendered;
    for (const auto& field : RenderedBlock::fields()) rendered.*field.member = grey;
    ChromeBlock chrome;
    for (const auto& field : ChromeBlock::fields()) chrome.*field.member = grey;
    base.editor = editor;
    base.rendered = rendered;
    base.chrome = chrome;
    return base;
  }();
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto document =
      ThemeDocument::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) {
    if (document.error().describe().empty()) std::abort();
    return 0;
  }
  // Texts that are not valid Unicode have no encoded form; everything else survives.
  if (const auto encoded = document->encode()) {
    const auto again = ThemeDocument::decode(*encoded);
    if (!again || !(*again == *document)) std::abort();
    if (std::hash<ThemeDocument>{}(*again) != std::hash<ThemeDocument>{}(*document)) std::abort();
  }

  const auto lookup = [&](kf::TextView id) -> std::optional<ThemeDocument> {
    if (id == document->id) return *document;
    if (id == u"base") return baseDocument();
    return std::nullopt;
  };
  const auto systemColor = [](kf::TextView name) -> std::optional<OKLCH> {
    if (name == u"controlAccentColor") return OKLCH{0.6, 0.2, 250, 1};
    return std::nullopt;
  };
  const auto theme = ThemeResolver::resolve(*document, lookup, systemColor);
  if (!theme) {
    if (theme.error().textForm().empty()) std::abort();
    return 0;
  }
  const bool dark = document->appearance == ThemeDocument::Appearance::dark;
  if (theme->id != document->id || theme->isDark != dark ||
      (theme->appearance == ResolvedTheme::Appearance::dark) != dark) {
    std::abort();
  }
  return 0;
}
