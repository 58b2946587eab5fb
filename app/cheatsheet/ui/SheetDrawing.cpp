/*
 * Converts the sheet's sizes and colours to GTK's types and paints the simple shapes its widgets
 * share. RuleLine and RoundedPanel draw through the same fillRect helper each time GTK asks for a
 * snapshot, using the colour they were built with and their current size.
 */
#include "app/cheatsheet/ui/SheetDrawing.h"

#include <cmath>

#include <gtk/gtk.h>

namespace kestrow::cheatsheet::ui {

int pixels(double points) { return static_cast<int>(std::lround(points)); }

GdkRGBA gdkColor(kf::Rgba color) {
  return {.red = static_cast<float>(color.red),
          .green = static_cast<float>(color.green),
          .blue = static_cast<float>(color.blue),
          .alpha = static_cast<float>(color.alpha)};
}

GskRoundedRect roundedRect(double x, double y, double width, double height, double radius) {
  GskRoundedRect rounded;
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(float(x), float(y), float(width), float(height));
  gsk_rounded_rect_init_from_rect(&rounded, &bounds, static_cast<float>(radius));
  return rounded;
}

void fillRect(GtkSnapshot* snapshot, double x, double y, double width, double height,
              kf::Rgba color) {
  const GdkRGBA fill = gdkColor(color);
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(float(x), float(y), float(width), float(height));
  gtk_snapshot_append_color(snapshot, &fill, &bounds);
}

// Hides the widget from assistive technology only; it is still drawn and laid out. The -1 ends the
// argument list.
void hideDecoration(Gtk::Widget& widget) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

RuleLine::RuleLine(kf::Rgba color) : color_(color) {
  set_hexpand(true);
  hideDecoration(*this);
}

void RuleLine::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                             int& minimumBaseline, int& naturalBaseline) const {
  // Asks for one pixel of height and no width. The width comes from the horizontal expansion set
  // in the constructor, so the rule never widens its parent.
  minimum = natural = orientation == Gtk::Orientation::VERTICAL ? 1 : 0;
  minimumBaseline = naturalBaseline = -1;
}

void RuleLine::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // Fills the whole allocation, so a parent that gives more height gets a thicker rule.
  fillRect(snapshot->gobj(), 0, 0, get_width(), get_height(), color_);
}

RoundedPanel::RoundedPanel(Gtk::Orientation orientation, int spacing, kf::Rgba fill,
                           double cornerRadius)
    : Gtk::Box(orientation, spacing), fill_(fill), cornerRadius_(cornerRadius) {}

void RoundedPanel::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  const GskRoundedRect shape = roundedRect(0, 0, get_width(), get_height(), cornerRadius_);
  // The rounded clip shapes the fill alone. It has to be popped before the children are drawn, or
  // they would be cut at the corners, and the fill comes first so that the children lie on top of
  // it.
  gtk_snapshot_push_rounded_clip(raw, &shape);
  fillRect(raw, 0, 0, get_width(), get_height(), fill_);
  gtk_snapshot_pop(raw);
  Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace kestrow::cheatsheet::ui
