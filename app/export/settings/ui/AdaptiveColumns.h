#pragma once

#include <functional>
#include <vector>

#include <gtkmm/grid.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace kestrow::exporting::ui {

// Cells in rows of as many equally wide columns as a rule gives for the width the widget is
// given. The rule is a pure function of the width (and the cells' natural widths, measured
// then); a new column count is applied from an idle callback after an allocation, never during
// one. The widget asks for the width of one column only, so a parent is never pushed wider by
// the cells' unwrapped texts. Kept as a member of its owner, never made managed (its grid must
// go before the toolkit finalizes it). Main thread.
class AdaptiveColumns final : public Gtk::Widget {
 public:
  using ColumnRule = std::function<int(int width, const std::vector<int>& naturalCellWidths)>;

  AdaptiveColumns(ColumnRule rule, int columnSpacing, int rowSpacing);
  ~AdaptiveColumns() override;
  AdaptiveColumns(const AdaptiveColumns&) = delete;
  AdaptiveColumns& operator=(const AdaptiveColumns&) = delete;

  // Adds a managed cell at the end.
  void append(Gtk::Widget& cell);
  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] const std::vector<Gtk::Widget*>& cells() const { return cells_; }
  // Applies the rule to `width` now (for a widget not yet allocated).
  void layoutForWidth(int width);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  [[nodiscard]] int wantedColumns(int width) const;
  [[nodiscard]] int gridMinimumWidth() const;
  void attach();

  ColumnRule rule_;
  Gtk::Grid grid_;
  std::vector<Gtk::Widget*> cells_;
  int columns_ = 1;
  int allocatedWidth_ = 0;
  sigc::connection idle_;
};

}  // namespace kestrow::exporting::ui
