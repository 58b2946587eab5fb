#pragma once

#include <string>
#include <string_view>

#include "app/cheatsheet/StyledText.h"
#include "core/formatting/AttributedText.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace Gtk {
class Image;
class Label;
}  // namespace Gtk
namespace kestrow::cheatsheet {
struct CheatSheetView;
}

namespace kestrow::cheatsheet::ui {

// How a label of the sheet sets its text: font (kind, family, size in points, weight, slant,
// features such as "tnum" for digits of equal width), colour and letter spacing.
struct TextLook {
  formatting::Font font;
  kf::Rgba color;
  double tracking = 0;  // points

  bool operator==(const TextLook&) const = default;
};

// The sRGB value a theme colour is drawn with now, its alpha multiplied by `opacity`.
[[nodiscard]] kf::Rgba drawn(const themes::PlatformColor& color, double opacity = 1);

// The sheet's base look: its content font (the rendered family at the rendered size, else the
// system font at that size) in the rendered text colour.
[[nodiscard]] TextLook contentLook(const CheatSheetView& view);
// The same at another size and weight, in `color`.
[[nodiscard]] TextLook systemLook(double size, double weight, kf::Rgba color);

// The font families Pango is asked for: the system font and the monospaced system font as
// fontconfig names them, a named family as the user stored it.
[[nodiscard]] std::string pangoFamily(const formatting::Font& font);

// A new managed label showing `text` verbatim in `look` (set as text, never parsed as markup),
// filling its place with the text at the leading edge, wrapping at word boundaries when it is
// narrower than the text.
[[nodiscard]] Gtk::Label* makeLabel(kf::TextView text, const TextLook& look);
// Gives `label` what `makeLabel` gives a new one.
void setLabelText(Gtk::Label& label, kf::TextView text, const TextLook& look);
// A paragraph of pieces joined end to end: the monospaced pieces in the monospaced system font
// at the paragraph's size, weight and colour, the others in the paragraph's font.
[[nodiscard]] Gtk::Label* makeParagraph(const StyledText& text, const TextLook& look);

// A new managed image of a symbol of the symbol catalogue ("timer", …), `size` points square,
// drawn in `color`.
[[nodiscard]] Gtk::Image* makeSymbol(std::string_view symbolName, double size, kf::Rgba color);
// The same for an icon of the desktop's icon theme.
[[nodiscard]] Gtk::Image* makeIcon(const std::string& iconName, double size, kf::Rgba color);

}  // namespace kestrow::cheatsheet::ui
