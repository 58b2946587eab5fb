/*
 * Turns the sheet's text, fonts and colours into GTK labels and images. A TextLook becomes a Pango
 * attribute list over the whole text, makeParagraph adds a family range for its monospaced pieces,
 * and setUp puts text and attributes on the label and gives up the list. Icons take another path:
 * their colour reaches them through a CSS provider attached to the one image. Nothing is kept
 * between calls, and the widgets made here are managed, so the container they are added to owns
 * them.
 */
#include "app/cheatsheet/ui/SheetText.h"

#include <algorithm>
#include <cmath>

#include <gdkmm/rgba.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <pango/pango.h>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetMetrics.h"
#include "app/cheatsheet/ui/SheetDrawing.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::cheatsheet::ui {

namespace {

// Scales a 0 to 1 component to Pango's 16-bit range. Clamping comes first because the cast would
// wrap a larger value: 0.5 gives 32768 and 1.2 gives 65535.
guint16 channel(double value) {
  return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// Limits the attribute to the bytes from `start` up to, but not including, `end`. The list takes
// ownership of the attribute, so the caller must not destroy it.
void insert(PangoAttrList* list, PangoAttribute* attribute, guint start, guint end) {
  attribute->start_index = start;
  attribute->end_index = end;
  pango_attr_list_insert(list, attribute);
}

// Font, colour and spacing of the whole text.
PangoAttrList* lookAttributes(const TextLook& look) {
  // The caller receives the one reference to this list. Attributes inserted without indices span
  // the whole text, whatever its length.
  PangoAttrList* list = pango_attr_list_new();
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, pangoFamily(look.font).c_str());
  // An absolute size is not scaled by the screen's font resolution; 13 becomes 13 * 1024 Pango
  // units.
  pango_font_description_set_absolute_size(description, look.font.size * PANGO_SCALE);
  pango_font_description_set_weight(
      description,
      static_cast<PangoWeight>(std::lround(std::clamp(look.font.weight, 100.0, 1000.0))));
  pango_font_description_set_style(description,
                                   look.font.isItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_attr_list_insert(list, pango_attr_font_desc_new(description));
  // The font attribute holds its own copy of the description, so this one can go.
  pango_font_description_free(description);
  pango_attr_list_insert(
      list, pango_attr_foreground_new(channel(look.color.red), channel(look.color.green),
                                      channel(look.color.blue)));
  pango_attr_list_insert(list, pango_attr_foreground_alpha_new(channel(look.color.alpha)));
  // Pango counts letter spacing in 1/1024 units, so a tracking of 0.5 becomes 512.
  if (look.tracking != 0) {
    pango_attr_list_insert(list, pango_attr_letter_spacing_new(
                                     static_cast<int>(std::lround(look.tracking * PANGO_SCALE))));
  }
  if (!look.font.features.empty()) {
    pango_attr_list_insert(list, pango_attr_font_features_new(look.font.features.c_str()));
  }
  return list;
}

// Consumes the caller's reference to `attributes`. Works on a label already showing text too,
// whose earlier attributes are replaced.
void setUp(Gtk::Label& label, const std::string& utf8, PangoAttrList* attributes) {
  label.set_text(utf8);
  label.set_use_markup(false);
  // Filling what it is given, the text keeping to the leading edge: a wrapping label placed
  // at the start would be narrowed to its natural width for its height and wrap early.
  label.set_xalign(0);
  label.set_halign(Gtk::Align::FILL);
  label.set_wrap(true);
  // A word longer than the line is broken inside instead of forcing the label wider.
  label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  gtk_label_set_attributes(label.gobj(), attributes);
  pango_attr_list_unref(attributes);
}

Gtk::Label* labelWith(const std::string& utf8, PangoAttrList* attributes) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  setUp(*label, utf8, attributes);
  return label;
}

}  // namespace

kf::Rgba drawn(const themes::PlatformColor& color, double opacity) {
  kf::Rgba value = themes::drawnColor(color, themes::SystemColors::shared());
  // Multiplied rather than replaced, so a translucent colour gets fainter still: alpha 0.8 at
  // opacity 0.5 is drawn at 0.4.
  value.alpha *= opacity;
  return value;
}

TextLook contentLook(const CheatSheetView& view) {
  formatting::Font font = view.contentFont();
  font.size = sheetFontSize(view.renderedFontSize);
  return {.font = std::move(font), .color = drawn(view.theme.renderedText)};
}

TextLook systemLook(double size, double weight, kf::Rgba color) {
  return {.font = {.kind = formatting::FontKind::system, .size = size, .weight = weight},
          .color = color};
}

std::string pangoFamily(const formatting::Font& font) {
  switch (font.kind) {
    case formatting::FontKind::system:
      return "sans-serif";
    case formatting::FontKind::monospacedSystem:
      return "monospace";
    case formatting::FontKind::named:
      return font.family;
  }
  // Reached only when `kind` holds a value outside the enumerators above.
  return "sans-serif";
}

Gtk::Label* makeLabel(kf::TextView text, const TextLook& look) {
  return labelWith(kf::toUtf8(text), lookAttributes(look));
}

void setLabelText(Gtk::Label& label, kf::TextView text, const TextLook& look) {
  setUp(label, kf::toUtf8(text), lookAttributes(look));
}

Gtk::Label* makeParagraph(const StyledText& text, const TextLook& look) {
  PangoAttrList* attributes = lookAttributes(look);
  std::string utf8;
  for (const StyledPiece& piece : text) {
    // Pango indices count UTF-8 bytes, so the range is measured on the converted text: after "é "
    // a piece starts at 3, not 2.
    const auto start = static_cast<guint>(utf8.size());
    utf8 += kf::toUtf8(piece.text);
    if (piece.style == PieceStyle::monospaced) {
      // Overrides the family alone. Size, weight and colour still come from the whole-text
      // attributes, which must already be in the list for this one to win.
      insert(attributes, pango_attr_family_new("monospace"), start,
             static_cast<guint>(utf8.size()));
    }
  }
  return labelWith(utf8, attributes);
}

Gtk::Image* makeSymbol(std::string_view symbolName, double size, kf::Rgba color) {
  return makeIcon(rendered::ui::symbolIconName(symbolName), size, color);
}

Gtk::Image* makeIcon(const std::string& iconName, double size, kf::Rgba color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName);
  image->set_pixel_size(static_cast<int>(std::lround(size)));
  // The sheet's symbols stand beside the text that says what they mean.
  hideDecoration(*image);
  // A symbolic icon takes the CSS colour of its own node.
  const auto unit = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "* { color: " +
      Gdk::RGBA(unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha))
          .to_string()
          .raw() +
      "; }");
  // Added to this image's own style context, so the `*` selector colours no other widget.
  image->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return image;
}

}  // namespace kestrow::cheatsheet::ui
