#pragma once

#include <functional>

#include <gtkmm/box.h>

#include "app/cheatsheet/CheatSheetView.h"

namespace Gtk {
class EventControllerFocus;
class EventControllerKey;
class EventControllerMotion;
class GestureClick;
}  // namespace Gtk

namespace kestrow::cheatsheet::ui {

// The three columns of a table-of-contents row, vertically centred, 8 points apart: the prefix
// (20 points wide, centred, in the monospaced body font and the row's prefix colour; clear for
// a feature row), the name (medium weight in the sheet's font, `nameColumnWidth` wide, at most
// two lines, truncated at the end) and the description in the secondary colour taking the rest.
[[nodiscard]] Gtk::Box* tableOfContentsRowContent(const CheatSheetView& view,
                                                  const TableOfContentsRow& row,
                                                  double nameColumnWidth);

// A row of the table of contents that jumps to its section: a click anywhere on it (its
// content with 2 points above and below) asks `scrollTo` for its target; under the pointer it
// is tinted with the primary label colour at 6 % on a rounded rectangle and shows the pointing
// hand. It is a button to the keyboard too: Tab reaches it, Space or Return jump as the click
// does, and while it has the keyboard focus it is tinted and ringed in the accent colour. A
// click leaves the keyboard focus where it was. Main thread.
// A plain widget holding its content, not a box: a box hands the keyboard focus on to its
// children, where the row takes it itself, as a button does.
class CheatSheetTappableRow : public Gtk::Widget {
 public:
  // Takes `content` (managed); `scrollTo` is called with the target on every click.
  CheatSheetTappableRow(SectionAnchor target, std::function<void(const SectionAnchor&)> scrollTo,
                        Gtk::Widget& content, kf::TextView accessibleName);
  ~CheatSheetTappableRow() override;

  [[nodiscard]] const SectionAnchor& target() const { return target_; }
  [[nodiscard]] bool isHovered() const { return isHovered_; }
  // Space, Return or Enter: jumps as a click does. Returns whether the key was taken.
  bool keyPressed(guint keyval, Gdk::ModifierType state);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void setHovered(bool hovered);
  void unparentContent();

  SectionAnchor target_;
  std::function<void(const SectionAnchor&)> scrollTo_;
  bool isHovered_ = false;
  Glib::RefPtr<Gtk::EventControllerMotion> motion_;
  Glib::RefPtr<Gtk::GestureClick> click_;
  Glib::RefPtr<Gtk::EventControllerKey> keys_;
  Glib::RefPtr<Gtk::EventControllerFocus> focus_;
};

}  // namespace kestrow::cheatsheet::ui
