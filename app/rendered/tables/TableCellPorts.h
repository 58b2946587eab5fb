#pragma once

#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/instance/RenderInstancePorts.h"

namespace kestrow::rendered::tables {

// The note model's view of a note's tables: their cells resolved as the grid shows them, with
// the timers and media they hold. Stateless; one serves every instance.
class RenderedTableCells final : public TableCellSource {
 public:
  [[nodiscard]] bool containsInlineEmbed(const std::vector<ItemNodePtr>& items,
                                         const std::vector<kf::Text>& columns) const override;
  [[nodiscard]] bool mayContainInlineTimers(
      const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
      const markup::PrefixMapping& mapping,
      const std::vector<markup::FindDirective>& directives) const override;
  [[nodiscard]] ResolvedTableCells resolve(
      const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
      markup::TableFormat format, const markup::PrefixMapping& mapping,
      const std::vector<markup::FindDirective>& directives) const override;
  [[nodiscard]] static const RenderedTableCells& shared();
};

// The cells an export writes: each cell's source with the find directives applied and its
// formulas replaced by their values.
class ExportedTableCells final : public ExportTableCells {
 public:
  [[nodiscard]] Resolved resolveCellContents(
      const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
      markup::TableFormat format, const std::vector<markup::FindDirective>& directives,
      const editor::assist::AppFindReplaceResolver::Options& options) const override;
  [[nodiscard]] static const ExportedTableCells& shared();
};

}  // namespace kestrow::rendered::tables
