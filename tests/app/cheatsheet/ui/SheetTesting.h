/*
 * Reads back what labels and widgets really show, so that tests can compare it with numbers.
 * fontOf() and colourOf() look at the Pango attributes in force at the start of a label, not at a
 * font resolved from CSS. descendants() finds widgets by type inside a composite one, and
 * pixelAt() renders a widget offscreen. pixelAt() needs a widget that already has a size and sits
 * in a realized window, because it borrows that window's renderer.
 */
#pragma once

#include <array>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <pango/pango.h>

#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/Rgba.h"

namespace kestrow::cheatsheet::ui::test {

// The font a label's attributes give its first character.
struct LabelFont {
  std::string family;
  double size = 0;  // points
  int weight = 0;
  // Exact comparison of the size works because both sides come from the same division of whole
  // Pango units.
  bool operator==(const LabelFont&) const = default;
};

inline LabelFont fontOf(Gtk::Label& label) {
  LabelFont font;
  // The label keeps ownership of the list, so it is not released here; the iterator and the
  // description are ours to free.
  PangoAttrList* list = gtk_label_get_attributes(label.gobj());
  // Without a list the weight stays 0. A list that sets no weight gives 400, Pango's normal
  // weight.
  if (list == nullptr) return font;
  // A new iterator stands on the first range, which begins at the first character.
  PangoAttrIterator* iterator = pango_attr_list_get_iterator(list);
  PangoFontDescription* description = pango_font_description_new();
  pango_attr_iterator_get_font(iterator, description, nullptr, nullptr);
  // The name is copied into the string before the description that holds it is freed.
  if (const char* family = pango_font_description_get_family(description)) font.family = family;
  // Pango counts in 1/1024 point: 13312 becomes 13.
  font.size = pango_font_description_get_size(description) / double(PANGO_SCALE);
  font.weight = pango_font_description_get_weight(description);
  pango_font_description_free(description);
  pango_attr_iterator_destroy(iterator);
  return font;
}

// The foreground colour of a label's first character.
inline kf::Rgba colourOf(Gtk::Label& label) {
  kf::Rgba colour;
  PangoAttrList* list = gtk_label_get_attributes(label.gobj());
  if (list == nullptr) return colour;
  PangoAttrIterator* iterator = pango_attr_list_get_iterator(list);
  // Null when no foreground is set; the colour then keeps its defaults. The cast is valid because
  // PangoAttrColor starts with a PangoAttribute.
  if (auto* foreground = reinterpret_cast<PangoAttrColor*>(
          pango_attr_iterator_get(iterator, PANGO_ATTR_FOREGROUND))) {
    colour.red = foreground->color.red / 65535.0;
    colour.green = foreground->color.green / 65535.0;
    colour.blue = foreground->color.blue / 65535.0;
  }
  if (auto* alpha = reinterpret_cast<PangoAttrInt*>(
          pango_attr_iterator_get(iterator, PANGO_ATTR_FOREGROUND_ALPHA))) {
    colour.alpha = alpha->value / 65535.0;
  }
  pango_attr_iterator_destroy(iterator);
  return colour;
}

// Equal within the 16 bits a channel of Pango's colours keeps.
inline bool isNear(kf::Rgba a, kf::Rgba b) {
  // One 16-bit step is about 0.000015, so 0.0001 forgives the rounding but no visible difference.
  const auto close = [](double x, double y) { return x - y < 1e-4 && y - x < 1e-4; };
  return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) &&
         close(a.alpha, b.alpha);
}

inline kf::Rgba drawnColor(const themes::PlatformColor& color) {
  return themes::drawnColor(color, themes::SystemColors::shared());
}

// Every widget of type T under `root` (root included), in tree order.
template <class T>
std::vector<T*> descendants(Gtk::Widget& root) {
  std::vector<T*> found;
  // A widget goes in before its children, and a match is still searched for matches within it.
  // Callers depend on this order when they take front() or back().
  if (auto* match = dynamic_cast<T*>(&root)) found.push_back(match);
  for (Gtk::Widget* child = root.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    for (T* inner : descendants<T>(*child)) found.push_back(inner);
  }
  return found;
}

// One pixel of the widget drawn alone on a clear texture: red, green, blue, alpha, straight.
inline std::array<double, 4> pixelAt(Gtk::Widget& widget, int x, int y) {
  const int width = widget.get_width();
  const int height = widget.get_height();
  GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  // Consumes the snapshot, so there is no unref for it. The node is null if the widget drew
  // nothing, and the pixel then stays all zero.
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  std::array<double, 4> pixel{};
  if (node != nullptr) {
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
    // Fixes the texture to the widget's own rectangle, so its size agrees with the stride below.
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    const gsize stride = static_cast<gsize>(width) * 4;
    std::vector<guchar> bytes(stride * static_cast<gsize>(height));
    // Premultiplied B, G, R, A bytes on this little-endian machine.
    gdk_texture_download(texture, bytes.data(), stride);
    // The position must lie inside the widget. In a 400 pixel wide one, x = 3 and y = 10 give byte
    // 10 * 1600 + 12 = 16012.
    const guchar* p = bytes.data() + static_cast<gsize>(y) * stride + static_cast<gsize>(x) * 4;
    const double alpha = p[3] / 255.0;
    // Dividing by alpha undoes the premultiplication: a red byte of 20 with an alpha byte of 20 is
    // red 1. A fully clear pixel keeps its zeros and avoids a division by zero.
    if (alpha > 0)
      pixel = {p[2] / 255.0 / alpha, p[1] / 255.0 / alpha, p[0] / 255.0 / alpha, alpha};
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return pixel;
}

}  // namespace kestrow::cheatsheet::ui::test
