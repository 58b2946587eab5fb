/*
 * Builds the widgets for callout items, framed cards and named blocks, and paints their
 * backgrounds. The constructors arrange the child widgets and store the colours; each snapshot
 * then combines those colours with the widget's current size, so a resize needs no extra
 * bookkeeping. A callout item places its line inside a card frame unless it is a compact preview,
 * while a named block stacks a header over the item widgets its callbacks supply. Where the
 * children are drawn relative to the shapes decides what ends up on top.
 */
#include "app/rendered/richblock/ui/CardViews.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <pangomm/attrlist.h>

#include "app/rendered/richblock/CardStyles.h"
#include "app/rendered/richblock/ui/CardDrawing.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered::ui {

namespace {

// The margins lie inside the parent's area, so a background the parent paints at its full size
// also shows behind them. Fractions are dropped: 7.5 becomes 7.
void pad(Gtk::Widget& widget, double horizontal, double vertical) {
  widget.set_margin_start(static_cast<int>(horizontal));
  widget.set_margin_end(static_cast<int>(horizontal));
  widget.set_margin_top(static_cast<int>(vertical));
  widget.set_margin_bottom(static_cast<int>(vertical));
}

// Pango takes 16-bit colour channels. Clamping first keeps a value outside 0 to 1 from overflowing
// the conversion; 0.5 gives 32767, the fraction being cut off.
guint16 channel(double value) { return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535); }

}  // namespace

// The text is shown literally, so characters such as < and & need no escaping. The attribute list
// is built afresh and replaces the label's previous one, so a weight, tracking or colour from an
// earlier call does not linger. Without a colour the label keeps the one its style gives it.
void setPlainLabel(Gtk::Label& label, const kf::Text& text, double size, bool medium,
                   std::optional<kf::Rgba> color, double tracking) {
  label.set_use_markup(false);
  label.set_text(kf::toUtf8(text));
  label.set_xalign(0);
  Pango::AttrList attributes;
  // An absolute size is in device units rather than points, so the font resolution does not scale
  // it. Adding 0.5 rounds to the nearest Pango unit: 13.7 * 1024 is 14028.8, which becomes 14029.
  auto fontSize =
      Pango::Attribute::create_attr_size_absolute(static_cast<int>(size * PANGO_SCALE + 0.5));
  attributes.insert(fontSize);
  if (medium) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM);
    attributes.insert(weight);
  }
  if (tracking != 0) {
    auto spacing =
        Pango::Attribute::create_attr_letter_spacing(static_cast<int>(tracking * PANGO_SCALE));
    attributes.insert(spacing);
  }
  if (color) {
    auto foreground = Pango::Attribute::create_attr_foreground(
        channel(color->red), channel(color->green), channel(color->blue));
    attributes.insert(foreground);
    // Pango's foreground attribute holds only red, green and blue, so the opacity needs an
    // attribute of its own.
    auto alpha = Pango::Attribute::create_attr_foreground_alpha(channel(color->alpha));
    attributes.insert(alpha);
  }
  label.set_attributes(attributes);
}

// The content becomes a child of this box, so it must not have a parent yet. Its horizontal
// alignment, expansion and margins are overwritten here.
CardFrame::CardFrame(Style style, kf::Rgba color, bool isDark, Gtk::Widget& content)
    : Gtk::Box(Gtk::Orientation::VERTICAL), style_(style), color_(color), isDark_(isDark) {
  set_name(style == Style::callout ? "calloutCardFrame" : "mathCardFrame");
  set_hexpand(true);
  // The content fills the card: rows take their height from the width they get, and their text
  // sits at the leading edge of it.
  content.set_halign(Gtk::Align::FILL);
  content.set_hexpand(true);
  pad(content, CalloutCardGeometry::horizontalPadding, CalloutCardGeometry::verticalPadding);
  append(content);
}

// The base class call draws the content, so its place among the card calls sets the layering. A
// callout paints its fill beneath the content and its bar above it; the other style draws its
// outline last, over the content.
void CardFrame::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
  GtkSnapshot* snapshot = snapshotRef->gobj();
  const double width = get_width();
  const double height = get_height();
  if (style_ == Style::callout) {
    using G = CalloutCardGeometry;
    fillCard(snapshot, 0, 0, width, height, {0, G::trailingRadius, G::trailingRadius, 0},
             color_.withAlpha(calloutCardFillOpacity(isDark_)));
    Gtk::Box::snapshot_vfunc(snapshotRef);
    // The bar is opaque whatever alpha the stored colour has, unlike the fill, whose opacity
    // depends on the dark setting.
    fillCard(snapshot, 0, 0, G::barWidth, height, {G::barRadius, 0, 0, G::barRadius},
             color_.withAlpha(1));
    return;
  }
  Gtk::Box::snapshot_vfunc(snapshotRef);
  using M = MathCardGeometry;
  strokeCard(snapshot, 0, 0, width, height, {M::radius, M::radius, M::radius, M::radius},
             M::lineWidth, color_.withAlpha(M::strokeOpacity));
}

CalloutItemView::CalloutItemView(const document::ItemNode& node,
                                 const markup::CalloutDefinition& definition,
                                 bool isCompactMediaPreview, bool isDark, Gtk::Widget& line)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      label_(calloutAccessibilityLabel(calloutTitle(definition), calloutItemText(node))) {
  set_name("calloutItem");
  set_hexpand(true);
  // A compact preview gets no frame: the line is added directly with vertical margins only, so
  // neither fill nor bar is drawn.
  if (isCompactMediaPreview) {
    line.set_margin_top(static_cast<int>(CalloutCardGeometry::compactPadding));
    line.set_margin_bottom(static_cast<int>(CalloutCardGeometry::compactPadding));
    append(line);
  } else {
    const kf::Rgba accent = themes::drawnColor(calloutAccent(definition.paletteColorId),
                                               themes::SystemColors::shared());
    // A managed widget belongs to its parent once appended, so the pointer kept in card_ needs no
    // delete.
    card_ = Gtk::make_managed<CardFrame>(CardFrame::Style::callout, accent, isDark, line);
    append(*card_);
  }
  // Assistive technology reads the item as its title, a colon and its text.
  const std::string label = kf::toUtf8(label_);
  // The -1 ends the variadic list of properties; without it GTK would go on reading past the
  // arguments.
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

NamedBlockView::NamedBlockView(Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, static_cast<int>(NamedBlockGeometry::headerSpacing)),
      tint_(options.tint) {
  using G = NamedBlockGeometry;
  set_name("namedBlock");
  set_hexpand(true);
  set_margin_start(0);
  auto* inner = this;
  header_ = Gtk::make_managed<Gtk::Label>();
  header_->set_name("namedBlockHeader");
  const NamedBlockHeader header = namedBlockHeader(options.name, options.renderedFontSize);
  setPlainLabel(*header_, header.text, header.fontSize, true, tint_, NamedBlockHeader::tracking);
  header_->set_margin_start(static_cast<int>(G::horizontalInset));
  header_->set_margin_end(static_cast<int>(G::horizontalInset));
  header_->set_margin_top(static_cast<int>(G::verticalInset));
  Gtk::Widget* top = header_;
  // The wrapper takes over the insets, so the label's own are cleared first; otherwise the header
  // would be inset twice. The callback has to return a widget, since its result is used at once.
  if (options.copyableHeader) {
    header_->set_margin_start(0);
    header_->set_margin_end(0);
    header_->set_margin_top(0);
    top = options.copyableHeader(*header_);
    top->set_margin_start(static_cast<int>(G::horizontalInset));
    top->set_margin_end(static_cast<int>(G::horizontalInset));
    top->set_margin_top(static_cast<int>(G::verticalInset));
  }
  // Start alignment keeps the header at its natural width instead of stretching it across the
  // block.
  top->set_halign(Gtk::Align::START);
  inner->append(*top);
  auto* items =
      Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(G::itemSpacing));
  items->set_name("namedBlockItems");
  items->set_margin_start(static_cast<int>(G::horizontalInset));
  items->set_margin_end(static_cast<int>(G::horizontalInset));
  items->set_margin_bottom(static_cast<int>(G::verticalInset));
  // Views follow the order of the nodes, and a node whose callback returns null is left out.
  // Without a callback the box stays empty but is still appended, so its bottom inset remains.
  for (const auto& node : options.nodes) {
    if (!options.itemView) break;
    if (Gtk::Widget* view = options.itemView(node)) items->append(*view);
  }
  inner->append(*items);
}

// Both shapes are painted before the children, so here the bar lies under the content, not over it
// as in a callout card.
void NamedBlockView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
  using G = NamedBlockGeometry;
  GtkSnapshot* snapshot = snapshotRef->gobj();
  const double width = get_width();
  const double height = get_height();
  // The opacities are multiplied by the tint's own alpha, so a tint at 0.5 gives a fill and a bar
  // half as strong as an opaque one.
  fillCard(snapshot, 0, 0, width, height, {0, G::trailingRadius, G::trailingRadius, 0},
           tint_.withAlpha(tint_.alpha * G::fillOpacity));
  fillCard(snapshot, 0, 0, G::barWidth, height, {G::barRadius, 0, 0, G::barRadius},
           tint_.withAlpha(tint_.alpha * G::barOpacity));
  Gtk::Box::snapshot_vfunc(snapshotRef);
}

}  // namespace kestrow::rendered::ui
