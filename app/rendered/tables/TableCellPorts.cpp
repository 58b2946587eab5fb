/*
 * Adapts the table resolution functions of this namespace to the interfaces that note rendering
 * and export call. Each method passes its arguments on and reshapes the answer into the caller's
 * result type. The rendered side yields inline segments with timers and media, the exported side
 * plain text per cell. Neither class holds state, so one constant instance of each is shared.
 */
#include "app/rendered/tables/TableCellPorts.h"

#include "app/rendered/tables/TableCellProjection.h"
#include "app/rendered/tables/TableInlineResolution.h"

namespace kestrow::rendered::tables {

bool RenderedTableCells::containsInlineEmbed(const std::vector<ItemNodePtr>& items,
                                             const std::vector<kf::Text>& columns) const {
  // The qualifier is needed: the bare name would find this member first and call itself without
  // end.
  return tables::containsInlineEmbed(items, columns);
}

bool RenderedTableCells::mayContainInlineTimers(
    const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
    const markup::PrefixMapping& mapping,
    const std::vector<markup::FindDirective>& directives) const {
  return tables::tableMayContainInlineTimers(items, columns, mapping, directives);
}

ResolvedTableCells RenderedTableCells::resolve(
    const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
    markup::TableFormat format, const markup::PrefixMapping& mapping,
    const std::vector<markup::FindDirective>& directives) const {
  TableInlineSource source =
      TableInlineSource::resolve(items, columns, format, mapping, directives);
  ResolvedTableCells cells;
  for (auto& content : source.headers)
    cells.headerCells.push_back(content.segmentView().toVector());
  for (auto& row : source.dataRows) {
    ResolvedTableCells::Row& resolved = cells.rows.emplace_back();
    // Each row keeps its item node beside its cells, so a resolved row can be traced back to its
    // item without counting rows.
    resolved.item = row.node;
    for (auto& content : row.contents) resolved.cells.push_back(content.segmentView().toVector());
  }
  cells.timers = std::move(source.timerDescriptors);
  cells.mediaReferences = std::move(source.mediaContents);
  return cells;
}

const RenderedTableCells& RenderedTableCells::shared() {
  // Built on the first call; the language makes that initialisation happen once even when threads
  // race for it.
  static const RenderedTableCells cells;
  return cells;
}

ExportTableCells::Resolved ExportedTableCells::resolveCellContents(
    const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
    markup::TableFormat format, const std::vector<markup::FindDirective>& directives,
    const editor::assist::AppFindReplaceResolver::Options& options) const {
  TableFormulaSourceProjector::Resolved cells =
      tables::resolveCellContents(items, columns, format, directives, options);
  Resolved resolved;
  // Just the projected text goes on to the export; the find resolution and the formula errors of
  // each cell are dropped here.
  for (auto& cell : cells.headerCells)
    resolved.headerCells.push_back(std::move(cell.projectedSource));
  for (auto& row : cells.rows) {
    std::vector<kf::Text>& texts = resolved.rows.emplace_back();
    for (auto& cell : row.cells) texts.push_back(std::move(cell.projectedSource));
  }
  return resolved;
}

const ExportedTableCells& ExportedTableCells::shared() {
  static const ExportedTableCells cells;
  return cells;
}

}  // namespace kestrow::rendered::tables
