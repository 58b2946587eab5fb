/*
 * Shows example markup as literal text on a tinted rounded panel. The constructor gives every line
 * a label with the same look, and snapshot_vfunc paints the panel before the box draws those
 * labels. The fill colour is fixed at construction, so another theme needs a new box.
 */
#include "app/cheatsheet/ui/CheatSheetSourceBox.h"

#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include "app/cheatsheet/SheetMetrics.h"
#include "app/cheatsheet/ui/SheetDrawing.h"
#include "app/cheatsheet/ui/SheetText.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet::ui {

CheatSheetSourceBox::CheatSheetSourceBox(const CheatSheetView& view,
                                         const std::vector<std::string>& lines)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      fill_(drawn(view.theme.renderedText, sourceBoxFillOpacity)) {
  set_hexpand(true);
  set_halign(Gtk::Align::FILL);
  lines_.set_margin_start(static_cast<int>(sourceBoxHorizontalInset));
  lines_.set_margin_end(static_cast<int>(sourceBoxHorizontalInset));
  lines_.set_margin_top(static_cast<int>(sourceBoxVerticalInset));
  lines_.set_margin_bottom(static_cast<int>(sourceBoxVerticalInset));
  lines_.set_halign(Gtk::Align::FILL);
  append(lines_);
  const TextLook look{
      .font = {.kind = formatting::FontKind::monospacedSystem, .size = pointSize(TextStyle::body)},
      .color = drawn(view.theme.renderedText)};
  // Each string yields exactly one label, a blank one included, so lineLabels_[i] belongs to
  // lines[i]. The labels are managed and owned by lines_; the vector only points at them. An empty
  // list leaves a panel with nothing but its insets.
  for (const std::string& line : lines) {
    Gtk::Label* label = makeLabel(kf::toUtf16(shownSourceLine(line)), look);
    label->set_selectable(false);
    lines_.append(*label);
    lineLabels_.push_back(label);
  }
  const std::string name =
      kf::toUtf8(kf::tr("Markup example", "Accessible name of a cheat sheet example's lines"));
  // The name describes the box as a whole; the labels keep their own text.
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
}

void CheatSheetSourceBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  const GskRoundedRect shape = roundedRect(0, 0, get_width(), get_height(), boxCornerRadius);
  gtk_snapshot_push_rounded_clip(raw, &shape);
  fillRect(raw, 0, 0, get_width(), get_height(), fill_);
  gtk_snapshot_pop(raw);
  // The lines stand inside the insets, clear of the rounded corners: they need no clip (which
  // the toolkit's cairo renderer draws text through less faithfully, losing the dots of "i").
  Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace kestrow::cheatsheet::ui
