#pragma once

#include <filesystem>
#include <optional>

#include "app/rendered/pane/SectionHeightEstimator.h"
#include "app/rendered/tables/TableCellDisplayText.h"

namespace kf {
class Defaults;
}

namespace kestrow::rendered {
class LocaleSettings;
}

namespace kestrow::rendered::tables {

// The pane's height estimate of a table chunk from the table's real geometry: the cells
// resolved with the stored options (no find directives), built and measured at the content
// width with the estimate's style (the system font at the rendered size, no smart
// typography), the geometry memoised in the table render cache. Main thread.
class TableChunkMeasurer final : public TableMeasurer {
 public:
  struct Services {
    TableCellTextServices text;
    const LocaleSettings& locale;
    // The store of "prefixMapping", "disabledPrefixes", "multiLineBlocksDisabled" and the
    // resolution options; null: the application's.
    const kf::Defaults* defaults = nullptr;
    // Where geometries are memoised; null: the shared cache.
    TableRenderCache* cache = nullptr;
  };

  explicit TableChunkMeasurer(Services services) : services_(std::move(services)) {}

  [[nodiscard]] std::optional<double> measureTableHeight(
      const ChunkValue& chunk, double contentWidth, std::optional<double> tableMediaCap,
      const std::optional<std::filesystem::path>& vaultURL, double fontSize) const override;

  // The style of an estimate at font size `fontSize`.
  [[nodiscard]] TableStyle estimateStyle(double fontSize,
                                         std::optional<double> tableMediaCap) const;

 private:
  Services services_;
};

}  // namespace kestrow::rendered::tables
