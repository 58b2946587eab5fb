#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/rendered/tables/TableBlockGridModel.h"
#include "app/rendered/tables/TableBlockRepresentable.h"
#include "app/rendered/tables/TableCellDisplayText.h"
#include "app/rendered/tables/TableRenderCache.h"

// Turns a table block's inputs into what its grid shows at one whole-point width: the geometry,
// one display string per cell and the style, avoiding work at three levels (the grid's record of
// what it shows, the shared render cache, the coordinator's resolved table). Main thread.
namespace kestrow::rendered::tables {

// What a build reads besides the table block's own inputs.
struct TableBuildServices {
  TableCellTextServices text;
  // Where strings and geometries are memoised; null: the shared cache.
  TableRenderCache* cache = nullptr;

  [[nodiscard]] TableRenderCache& renderCache() const {
    return cache != nullptr ? *cache : TableRenderCache::shared();
  }
};

// The build for `width` (at least 1): nothing but the baked width when the grid already shows
// these inputs; cached strings measured and applied; else resolved, measured at the timer-free
// resolution, built (with the timers' current state) and applied.
void buildTable(const TableBlockRepresentable& table, TableBlockGridModel& view, int64_t width,
                TableBlockRepresentable::Coordinator& coordinator,
                const TableBuildServices& services);

// The geometry at `width`, memoised when taller than 0. Without inputs they are made from
// `resolved`; the table measured is `resolved`, else the provider's, else a fresh resolution.
[[nodiscard]] TableGeometry measureTable(const TableBlockRepresentable& table, int64_t width,
                                         const TableRenderInputs* inputs,
                                         const ResolvedTable* resolved,
                                         const std::function<ResolvedTable()>& provider,
                                         const TableBuildServices& services);

// Hands a build to the grid with the colours of the table's theme.
void applyBuild(const TableBlockRepresentable& table, TableBlockGridModel& view,
                TableGeometry geometry, std::shared_ptr<const TableCellStrings> cells,
                TableStyle style);

}  // namespace kestrow::rendered::tables
