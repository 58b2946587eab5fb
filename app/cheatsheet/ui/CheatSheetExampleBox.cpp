/*
 * Paints a tinted rounded panel behind a column of content and a thin border over both. The
 * constructor works out the two colours from the view's theme once, and snapshot_vfunc only reads
 * them, so a box keeps the colours it was built with. The insets are margins on the inner column,
 * which leaves the box's whole area to the panel.
 */
#include "app/cheatsheet/ui/CheatSheetExampleBox.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "app/cheatsheet/SheetMetrics.h"
#include "app/cheatsheet/ui/SheetDrawing.h"
#include "app/cheatsheet/ui/SheetText.h"

namespace kestrow::cheatsheet::ui {

CheatSheetExampleBox::CheatSheetExampleBox(const CheatSheetView& view, Gtk::Widget& content)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      fill_(drawn(view.theme.renderedText, exampleBoxFillOpacity)),
      border_(drawn(view.theme.renderedText, exampleBoxBorderOpacity)),
      column_(Gtk::Orientation::VERTICAL, static_cast<int>(exampleBoxSpacing)) {
  set_hexpand(true);
  set_halign(Gtk::Align::FILL);
  column_.set_margin_start(static_cast<int>(exampleBoxHorizontalInset));
  column_.set_margin_end(static_cast<int>(exampleBoxHorizontalInset));
  column_.set_margin_top(static_cast<int>(exampleBoxVerticalInset));
  column_.set_margin_bottom(static_cast<int>(exampleBoxVerticalInset));
  column_.set_halign(Gtk::Align::FILL);
  column_.append(content);
  append(column_);
}

void CheatSheetExampleBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  const GskRoundedRect shape = roundedRect(0, 0, get_width(), get_height(), boxCornerRadius);
  // The clip shapes the fill alone and is popped before the content is drawn.
  gtk_snapshot_push_rounded_clip(raw, &shape);
  fillRect(raw, 0, 0, get_width(), get_height(), fill_);
  gtk_snapshot_pop(raw);
  Gtk::Box::snapshot_vfunc(snapshot);
  // A border node paints inward from the shape's outline: the line lies within the fill.
  const auto width = static_cast<float>(exampleBoxBorderWidth);
  const float widths[4] = {width, width, width, width};
  const GdkRGBA color = gdkColor(border_);
  const GdkRGBA colors[4] = {color, color, color, color};
  // Appended after the content, so the line stays visible over a child that reaches the edge.
  gtk_snapshot_append_border(raw, &shape, widths, colors);
}

}  // namespace kestrow::cheatsheet::ui
