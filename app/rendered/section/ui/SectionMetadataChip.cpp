/*
 * Turns a heading's metadata into a row of tinted capsules and paints them. The chip's constructor
 * makes one child per pill, and each child keeps its tint for its snapshot override to read at
 * every draw. Nothing here updates a pill afterwards, so changed metadata or font size takes a new
 * chip.
 */
#include "app/rendered/section/ui/SectionMetadataChip.h"

#include <gtkmm/label.h>

#include "app/rendered/section/ui/Drawing.h"
#include "app/themes/Theme.h"

namespace kestrow::rendered::ui {

MetadataPillLabel::MetadataPillLabel(const kf::Text& text, kf::Rgba tint, double fontSize)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), tint_(tint) {
  set_name("metadataPill");
  set_hexpand(false);
  set_valign(Gtk::Align::CENTER);
  auto* label = Gtk::make_managed<Gtk::Label>();
  styleLabel(*label, text, {.size = fontSize, .medium = true, .color = tint});
  label->set_wrap(false);
  // Margins count in the size the label asks for, so the capsule, drawn to the box's full size,
  // clears the text.
  label->set_margin_start(static_cast<int>(pillHorizontalPadding));
  label->set_margin_end(static_cast<int>(pillHorizontalPadding));
  label->set_margin_top(static_cast<int>(pillVerticalPadding));
  label->set_margin_bottom(static_cast<int>(pillVerticalPadding));
  append(*label);
}

void MetadataPillLabel::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double width = get_width();
  const double height = get_height();
  // Half the height makes the ends semicircles: a pill 20 high gets radius 10.
  const double radius = height / 2;
  const CornerRadii capsule{radius, radius, radius, radius};
  // Opacity scales the tint's own alpha, so a tint at alpha 0.5 fills half as strongly as an
  // opaque one.
  fillRounded(snapshot, 0, 0, width, height, capsule,
              tint_.withAlpha(tint_.alpha * pillFillOpacity));
  strokeRounded(snapshot, 0, 0, width, height, capsule, 1,
                tint_.withAlpha(tint_.alpha * pillStrokeOpacity));
  // The label is drawn last, or the fill would tint its text.
  Gtk::Box::snapshot_vfunc(snapshot);
}

SectionMetadataChip::SectionMetadataChip(const markup::MetadataValues& metadata,
                                         const themes::Theme& theme, double renderedFontSize)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, static_cast<int>(pillSpacing)) {
  set_name("metadataChip");
  set_valign(Gtk::Align::CENTER);
  set_hexpand(false);
  for (const auto& pill : metadataPills(metadata, theme)) {
    // Pill text follows the heading's size: 20 gives 15.6.
    append(*Gtk::make_managed<MetadataPillLabel>(pill.text, drawn(pill.tint),
                                                 renderedFontSize * 0.78));
  }
}

}  // namespace kestrow::rendered::ui
