#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/formatting/AttributedText.h"
#include "core/highlighting/CodeHighlightSegment.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {
class FontCatalog;
}
namespace kestrow::themes {
struct Theme;
class SystemColors;
}  // namespace kestrow::themes

namespace kestrow::rendered {

// The colour a code view draws `token` in under `theme`: the theme's own code colour, else the
// token's default palette slot in the theme's palette (with the slot fallbacks); none means the
// text colour.
class CodeTokenColors {
 public:
  explicit CodeTokenColors(const themes::Theme& theme);
  [[nodiscard]] std::optional<themes::PlatformColor> color(themes::CodeToken token) const;

 private:
  std::vector<std::optional<themes::PlatformColor>> colors_;  // by token, declaration order
};

// The code font: the named family at `size` when one is given and installed, else the
// monospaced system font at `size`, regular weight.
[[nodiscard]] formatting::Font codeBlockFont(const std::optional<std::string>& name, double size,
                                             const formatting::FontCatalog& catalog);

enum class FontTrait { italic = 1, bold = 2 };

// `font` with the trait. Bold is weight 700. Italic asks for the italic style; where the family
// has no italic face, fontconfig synthesises an oblique (a 0.2 shear) when the text is drawn.
[[nodiscard]] formatting::Font fontWithTrait(const formatting::Font& font, FontTrait trait);
// Whether italic `font` is drawn from a real italic face rather than slanted.
[[nodiscard]] bool hasItalicFace(const formatting::Font& font,
                                 const formatting::FontCatalog& catalog);

// The code in `font` and the theme's text colour, each segment with a colour in its token's
// colour (later segments win where they overlap), emphasis italic and strong bold. Segments are
// clipped to the text; a segment whose token has no colour is skipped entirely, trait included.
// Colours are drawn through `systemColors` (the current appearance). Main thread.
[[nodiscard]] formatting::AttributedText highlightedCodeText(
    const kf::Text& text, const std::vector<highlighting::CodeHighlightSegment>& segments,
    const themes::Theme& theme, const formatting::Font& font,
    const themes::SystemColors& systemColors);

}  // namespace kestrow::rendered
