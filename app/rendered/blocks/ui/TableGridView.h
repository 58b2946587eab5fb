#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "app/rendered/blocks/ui/TableBlockView.h"

namespace kestrow::rendered::ui {

// The cell texts a table grid shows: the header cells, then each data row's cells in the
// table's own format; separator rows are left out and short rows are padded to the header's
// width, so every row has as many cells as the widest row.
struct TableGridCells {
  std::vector<kf::Text> header;
  std::vector<std::vector<kf::Text>> rows;
  bool operator==(const TableGridCells&) const = default;
};
[[nodiscard]] TableGridCells tableGridCells(const std::vector<ItemNodePtr>& nodes,
                                            const std::vector<kf::Text>& columns,
                                            markup::TableFormat format);
// The same from cells already split (and resolved).
[[nodiscard]] TableGridCells tableGridCells(const std::vector<kf::Text>& header,
                                            const std::vector<std::vector<kf::Text>>& rows);

// The table grid of the rendered pane until the table blocks' own grid takes its place: one
// label per cell in a GtkGrid, the header row in bold over a rule, columns sized by GTK. It
// shows each cell's source with the find directives applied and its formulas replaced by their
// values (no media or links drawn inside cells) and flashes when the whole table is copied.
// Main thread.
class LabelTableGrid final : public TableGrid {
 public:
  LabelTableGrid();
  ~LabelTableGrid() override;
  LabelTableGrid(const LabelTableGrid&) = delete;
  LabelTableGrid& operator=(const LabelTableGrid&) = delete;

  [[nodiscard]] GtkWidget* widget() override { return grid_; }
  void update(const TableGridInputs& inputs) override;

  [[nodiscard]] const TableGridCells& cells() const { return cells_; }
  // The label of a cell; row 0 is the header. Null outside the grid.
  [[nodiscard]] GtkLabel* cellLabel(int row, int column) const;

 private:
  void rebuild();

  GtkWidget* grid_ = nullptr;
  TableGridCells cells_;
  bool built_ = false;
  int64_t flashToken_ = 0;
};

}  // namespace kestrow::rendered::ui
