#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "app/rendered/blocks/ui/TableBlockView.h"
#include "app/rendered/tables/TableBlockRepresentable.h"
#include "app/rendered/tables/TableBuildPipeline.h"

namespace kestrow::platform {
class PangoTextMeasurer;
}

namespace kestrow::rendered::tables::ui {

class TableBlockGridView;

// The grid a table block shows: the table's cells measured and drawn by a `TableBlockGridView`
// in the pane's environment. Each update hands the grid the table's source, its whole-table
// flash token and its timer moment. Main thread.
class DrawnTableGrid final : public rendered::ui::TableGrid {
 public:
  DrawnTableGrid(TableBlockEnvironment environment, TableBuildServices services,
                 const platform::PangoTextMeasurer& pango);
  ~DrawnTableGrid() override;
  DrawnTableGrid(const DrawnTableGrid&) = delete;
  DrawnTableGrid& operator=(const DrawnTableGrid&) = delete;

  [[nodiscard]] GtkWidget* widget() override;
  void update(const rendered::ui::TableGridInputs& inputs) override;
  [[nodiscard]] TableBlockGridView& view() { return *view_; }

 private:
  TableBlockEnvironment environment_;
  TableBlockGridView* view_ = nullptr;  // held by a reference of our own
};

}  // namespace kestrow::rendered::tables::ui
