/*
 * Wraps a TableBlockGridView as the grid widget of a table block, joining each update's inputs to
 * the environment given at construction. It owns one reference to the view, from constructor to
 * destructor.
 */
#include "app/rendered/tables/ui/DrawnTableGrid.h"

#include "app/rendered/tables/ui/TableBlockGridView.h"

namespace kestrow::rendered::tables::ui {

DrawnTableGrid::DrawnTableGrid(TableBlockEnvironment environment, TableBuildServices services,
                               const platform::PangoTextMeasurer& pango)
    : environment_(std::move(environment)) {
  view_ = Gtk::make_managed<TableBlockGridView>(std::move(services), pango);
  // A managed widget starts with a floating reference; sinking it makes that reference ours, so
  // view_ stays valid whether or not a parent holds the widget.
  g_object_ref_sink(view_->gobj());
  view_->set_margin_start(8);
  view_->set_margin_end(8);
  view_->set_margin_top(4);
  view_->set_margin_bottom(8);
}

DrawnTableGrid::~DrawnTableGrid() {
  GtkWidget* widget = GTK_WIDGET(view_->gobj());
  // Leaving the box drops the box's reference while ours still keeps the widget alive; ours goes
  // last.
  if (GtkWidget* parent = gtk_widget_get_parent(widget)) {
    if (GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), widget);
  }
  g_object_unref(widget);
}

GtkWidget* DrawnTableGrid::widget() { return GTK_WIDGET(view_->gobj()); }

void DrawnTableGrid::update(const rendered::ui::TableGridInputs& inputs) {
  view_->update(TableBlockRepresentable{.nodes = inputs.nodes,
                                        .columns = inputs.columns,
                                        .format = inputs.format,
                                        .tableCopyContent = inputs.tableCopyContent,
                                        .tableCopyFormat = inputs.tableCopyFormat,
                                        .flashWholeTableToken = inputs.flashWholeTableToken,
                                        .timerNow = inputs.timerNow,
                                        .noteLinkResolution = inputs.noteLinkResolution,
                                        .environment = environment_});
}

}  // namespace kestrow::rendered::tables::ui
