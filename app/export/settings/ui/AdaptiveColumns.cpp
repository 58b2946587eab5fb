/*
 * Lays cells out in a homogeneous grid whose column count follows the width the widget receives.
 * An allocation first places the grid with its current columns, then asks the rule for a count; if
 * that differs, an idle callback runs layoutForWidth, which moves the cells and queues a new
 * resize. Measuring and allocating share the same lower bound for the grid's width, so the height
 * requested matches the width the grid really gets.
 */
#include "app/export/settings/ui/AdaptiveColumns.h"

#include <algorithm>
#include <utility>

#include <glibmm/main.h>
#include <gtk/gtk.h>

namespace kestrow::exporting::ui {

AdaptiveColumns::AdaptiveColumns(ColumnRule rule, int columnSpacing, int rowSpacing)
    : Glib::ObjectBase("KestrowAdaptiveColumns"), rule_(std::move(rule)) {
  // Negative spacings are clamped before the cast, which would turn them into huge unsigned
  // values.
  grid_.set_column_spacing(static_cast<guint>(std::max(columnSpacing, 0)));
  grid_.set_row_spacing(static_cast<guint>(std::max(rowSpacing, 0)));
  grid_.set_column_homogeneous(true);
  grid_.set_parent(*this);
  // The grid can be allocated wider than this widget, so whatever sticks out has to be clipped.
  set_overflow(Gtk::Overflow::HIDDEN);
}

AdaptiveColumns::~AdaptiveColumns() {
  // The pending callback captures this, so it must go first. The grid was attached with set_parent
  // and has to be unparented by hand.
  idle_.disconnect();
  grid_.unparent();
}

void AdaptiveColumns::append(Gtk::Widget& cell) {
  cell.set_hexpand(true);
  cells_.push_back(&cell);
  // Cells fill row by row: with 3 columns, the fifth cell has index 4 and lands in column 1, row
  // 1. The rule is not asked here; the next allocation does that.
  const int index = static_cast<int>(cells_.size()) - 1;
  grid_.attach(cell, index % columns_, index / columns_);
}

void AdaptiveColumns::layoutForWidth(int width) {
  const int wanted = wantedColumns(width);
  if (wanted == columns_) return;
  columns_ = wanted;
  attach();
}

int AdaptiveColumns::wantedColumns(int width) const {
  std::vector<int> naturals;
  naturals.reserve(cells_.size());
  for (Gtk::Widget* cell : cells_) {
    int minimum = 0;
    int natural = 0;
    int ignored = -1;
    cell->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    naturals.push_back(natural);
  }
  // At least 1, since append and attach divide by the column count. Without a rule there is a
  // single column.
  return std::max(1, rule_ ? rule_(width, naturals) : 1);
}

void AdaptiveColumns::attach() {
  // Moved in place: taking a managed cell out of the grid would destroy it.
  GtkLayoutManager* layout = gtk_widget_get_layout_manager(GTK_WIDGET(grid_.gobj()));
  for (size_t index = 0; index < cells_.size(); ++index) {
    const int position = static_cast<int>(index);
    GtkLayoutChild* child =
        gtk_layout_manager_get_layout_child(layout, GTK_WIDGET(cells_[index]->gobj()));
    // Going from 3 columns to 2 moves the cell at index 3 from column 0, row 1 to column 1, row 1.
    gtk_grid_layout_child_set_column(GTK_GRID_LAYOUT_CHILD(child), position % columns_);
    gtk_grid_layout_child_set_row(GTK_GRID_LAYOUT_CHILD(child), position / columns_);
  }
  grid_.queue_resize();
  queue_resize();
}

int AdaptiveColumns::gridMinimumWidth() const {
  int minimum = 0;
  int natural = 0;
  int ignored = -1;
  int ignoredNatural = -1;
  // The columns as they are attached now.
  grid_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignoredNatural);
  return minimum;
}

Gtk::SizeRequestMode AdaptiveColumns::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void AdaptiveColumns::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                    int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
  minimumBaseline = -1;
  naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    // One column's worth: the widest cell's minimum.
    minimum = 0;
    for (Gtk::Widget* cell : cells_) {
      int cellMinimum = 0;
      int cellNatural = 0;
      int ignored = -1;
      cell->measure(Gtk::Orientation::HORIZONTAL, -1, cellMinimum, cellNatural, ignored, ignored);
      minimum = std::max(minimum, cellMinimum);
    }
    // Natural equals minimum, so the cells' longer natural widths never reach the parent.
    natural = minimum;
    return;
  }
  // Three columns of at least 100 with a spacing of 10 need 320; asked for the height at 200, the
  // grid is measured at 320, as size_allocate_vfunc will place it.
  const int width = forSize < 0 ? -1 : std::max(forSize, gridMinimumWidth());
  grid_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline,
                naturalBaseline);
}

void AdaptiveColumns::size_allocate_vfunc(int width, int height, int baseline) {
  // Until the idle applies a new count, the columns keep their minimum (clipped when wider).
  grid_.size_allocate(Gtk::Allocation(0, 0, std::max(width, gridMinimumWidth()), height), baseline);
  // Stored on each allocation, so one pending callback is enough: it applies the latest width,
  // even if several allocations came before it ran.
  allocatedWidth_ = width;
  if (wantedColumns(width) == columns_ || idle_.connected()) return;
  idle_ = Glib::signal_idle().connect([this] {
    layoutForWidth(allocatedWidth_);
    // Returning false removes the idle source, which lets a later allocation schedule a new one.
    return false;
  });
}

}  // namespace kestrow::exporting::ui
