/*
 * Shows a table as a grid of GTK labels. An update first reduces its inputs to a rectangle of
 * trimmed cell texts and compares it with the one last shown; the labels are made anew only when
 * the two differ. A changed flash token is handled apart from that, by a CSS class that a timeout
 * takes off again. Grid row 1 belongs to the rule under the header, so data rows begin at grid row
 * 2, and both the building and the lookup of labels count on this.
 */
#include "app/rendered/blocks/ui/TableGridView.h"

#include <algorithm>
#include <string>

#include "core/document/ItemNode.h"
#include "core/markup/TableFormat.h"

namespace kestrow::rendered::ui {

namespace {

// Strips spaces and tabs only. For " a b\t" start stops at 1 and end at 4, giving "a b"; in an
// all-blank cell start meets end and the result is empty.
kf::Text trimmedCell(const kf::Text& cell) {
  const auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t'; };
  size_t start = 0;
  size_t end = cell.size();
  while (start < end && isSpace(cell[start])) ++start;
  while (end > start && isSpace(cell[end - 1])) --end;
  return cell.substr(start, end - start);
}

std::vector<kf::Text> trimmedCells(std::vector<kf::Text> cells) {
  for (kf::Text& cell : cells) cell = trimmedCell(cell);
  return cells;
}

// The text is set as plain text, not Pango markup, so "<" and "&" in a cell show as typed. The
// label is returned floating; attaching it to the grid takes ownership.
GtkWidget* cellWidget(const kf::Text& text, bool header) {
  GtkWidget* label = gtk_label_new(kf::toUtf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_widget_set_hexpand(label, TRUE);
  gtk_widget_set_margin_start(label, 6);
  gtk_widget_set_margin_end(label, 6);
  gtk_widget_set_margin_top(label, 3);
  gtk_widget_set_margin_bottom(label, 3);
  if (header) {
    PangoAttrList* attributes = pango_attr_list_new();
    // The list takes over the attribute, and the label keeps its own reference to the list, so
    // only the local list reference is released.
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
  }
  return label;
}

gboolean flashOff(gpointer data) {
  gtk_widget_remove_css_class(GTK_WIDGET(data), "kestrow-flash");
  return G_SOURCE_REMOVE;
}

}  // namespace

TableGridCells tableGridCells(const std::vector<ItemNodePtr>& nodes,
                              const std::vector<kf::Text>& columns, markup::TableFormat format) {
  std::vector<std::vector<kf::Text>> rows;
  // Node 0 is the header line, whose cells arrive in `columns`.
  for (size_t index = 1; index < nodes.size(); ++index) {
    const kf::Text& line = nodes[index]->contentRawText();
    if (markup::isSeparatorRow(line, format)) continue;
    rows.push_back(markup::splitCells(line, format));
  }
  return tableGridCells(columns, rows);
}

TableGridCells tableGridCells(const std::vector<kf::Text>& header,
                              const std::vector<std::vector<kf::Text>>& rows) {
  TableGridCells cells{.header = trimmedCells(header)};
  size_t width = cells.header.size();
  for (const auto& row : rows) {
    cells.rows.push_back(trimmedCells(row));
    width = std::max(width, cells.rows.back().size());
  }
  // The width is the maximum, so resizing only adds empty cells: a header of 2 with rows of 3 and
  // 1 becomes three lines of 3. `rebuild` indexes every row up to the header's width and needs
  // this.
  cells.header.resize(width);
  for (auto& row : cells.rows) row.resize(width);
  return cells;
}

LabelTableGrid::LabelTableGrid() {
  grid_ = gtk_grid_new();
  // Turns the floating reference into one this object owns, so the grid survives being taken out
  // of its parent.
  g_object_ref_sink(grid_);
  gtk_widget_set_name(grid_, "tableGrid");
  gtk_widget_add_css_class(grid_, "kestrow-table-grid");
  gtk_grid_set_column_homogeneous(GTK_GRID(grid_), FALSE);
  gtk_widget_set_margin_start(grid_, 8);
  gtk_widget_set_margin_end(grid_, 8);
  gtk_widget_set_margin_bottom(grid_, 8);
  gtk_widget_set_margin_top(grid_, 4);
  gtk_widget_set_hexpand(grid_, TRUE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(grid_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Table", -1);
}

LabelTableGrid::~LabelTableGrid() {
  if (GtkWidget* parent = gtk_widget_get_parent(grid_)) {
    if (GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), grid_);
  }
  g_object_unref(grid_);
}

void LabelTableGrid::update(const TableGridInputs& inputs) {
  TableGridCells cells = inputs.resolvedHeader != nullptr && inputs.resolvedRows != nullptr
                             ? tableGridCells(*inputs.resolvedHeader, *inputs.resolvedRows)
                             : tableGridCells(inputs.nodes, inputs.columns, inputs.format);
  // `built_` makes the first update build even when its cells equal the empty initial value.
  if (!built_ || cells != cells_) {
    cells_ = std::move(cells);
    rebuild();
  }
  if (inputs.flashWholeTableToken != flashToken_) {
    flashToken_ = inputs.flashWholeTableToken;
    gtk_widget_add_css_class(grid_, "kestrow-flash");
    // The timeout holds the grid, which may go before it fires.
    g_timeout_add_full(G_PRIORITY_DEFAULT, 400, flashOff, g_object_ref(grid_), g_object_unref);
  }
}

GtkLabel* LabelTableGrid::cellLabel(int row, int column) const {
  // Row 1, the first data row, sits at grid row 2, below the rule.
  GtkWidget* child = gtk_grid_get_child_at(GTK_GRID(grid_), column, row == 0 ? 0 : row + 1);
  return child != nullptr && GTK_IS_LABEL(child) ? GTK_LABEL(child) : nullptr;
}

// Drops every label, so a pointer from `cellLabel` must not be kept across an update that changes
// the cells.
void LabelTableGrid::rebuild() {
  built_ = true;
  while (GtkWidget* child = gtk_widget_get_first_child(grid_)) {
    gtk_grid_remove(GTK_GRID(grid_), child);
  }
  const int width = static_cast<int>(cells_.header.size());
  for (int column = 0; column < width; ++column) {
    gtk_grid_attach(GTK_GRID(grid_), cellWidget(cells_.header[column], true), column, 0, 1, 1);
  }
  // A grid child must span at least one column, so a table without cells gets no rule.
  if (width > 0) {
    gtk_grid_attach(GTK_GRID(grid_), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, 1, width, 1);
  }
  int row = 2;
  for (const auto& cells : cells_.rows) {
    for (int column = 0; column < width; ++column) {
      gtk_grid_attach(GTK_GRID(grid_), cellWidget(cells[column], false), column, row, 1, 1);
    }
    ++row;
  }
}

}  // namespace kestrow::rendered::ui
