#pragma once

#include <filesystem>
#include <optional>

#include "app/rendered/Chunks.h"

namespace kestrow::rendered {

// Measures a table chunk with the table layout's own rows and geometry. Until a measurer is
// installed, tables take the count-based fallback.
class TableMeasurer {
 public:
  virtual ~TableMeasurer() = default;
  // The table's total height at `contentWidth` (> 0), without the name line; none when it
  // cannot be measured. Separator rows of the chunk's table format are not rows.
  [[nodiscard]] virtual std::optional<double> measureTableHeight(
      const ChunkValue& chunk, double contentWidth, std::optional<double> tableMediaCap,
      const std::optional<std::filesystem::path>& vaultURL, double fontSize) const = 0;
};

struct NodeHeightInputs {
  // The layout width less twice the horizontal content padding; none while the layout has
  // no width.
  std::optional<double> contentWidth;
  std::optional<double> tableMediaCap;
  std::optional<std::filesystem::path> vaultURL;
  double fontSize = 16;
  double lineHeight = 25.6;  // 1.6 x fontSize, given by the caller
  double mediaMaxHeight = 400;
  const TableMeasurer* tableMeasurer = nullptr;  // borrowed, nullable
};

// A chunk's height before its cell has measured it, in points, without the gaps the caller
// adds. Counts and fixed factors for most kinds; the pane's media limits for media; the table
// measurer for tables when the width is known. Main thread (items' state is read).
[[nodiscard]] double estimateNodeHeight(const ChunkValue& chunk, const NodeHeightInputs& inputs);

}  // namespace kestrow::rendered
