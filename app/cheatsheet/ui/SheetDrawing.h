#pragma once

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include "platform/base/Rgba.h"

// Small drawing pieces the sheet's widgets share.
namespace kestrow::cheatsheet::ui {

// A length in points as the toolkit's whole logical pixels.
[[nodiscard]] int pixels(double points);

[[nodiscard]] GdkRGBA gdkColor(kf::Rgba color);
// A rectangle with all four corners rounded by `radius` (points).
[[nodiscard]] GskRoundedRect roundedRect(double x, double y, double width, double height,
                                         double radius);
// Fills `rect` with `color`.
void fillRect(GtkSnapshot* snapshot, double x, double y, double width, double height,
              kf::Rgba color);

// Leaves a drawn decoration (a rule, a marker, a symbol beside its text) out of what assistive
// technology reads: the text around it says what it shows.
void hideDecoration(Gtk::Widget& widget);

// A line one point high across the width it is given, in one colour; a decoration.
class RuleLine : public Gtk::Widget {
 public:
  explicit RuleLine(kf::Rgba color);

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba color_;
};

// A box drawn over a fill of its whole area with rounded corners.
class RoundedPanel : public Gtk::Box {
 public:
  RoundedPanel(Gtk::Orientation orientation, int spacing, kf::Rgba fill, double cornerRadius);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba fill_;
  double cornerRadius_;
};

}  // namespace kestrow::cheatsheet::ui
