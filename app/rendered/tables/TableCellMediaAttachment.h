#pragma once

#include <memory>

#include "app/rendered/rows/RowPayloads.h"
#include "platform/base/Rgba.h"

namespace kestrow::rendered::tables {

class TableCellMediaImageReference;

// A picture in a table cell: a box whose size was fixed when the cell string was built (bounds
// relative to the baseline, y up), so a thumbnail that arrives later never changes the layout.
// The grid draws `reference`'s image clipped to a rounded rectangle, aspect-filled and
// centre-cropped, and until it exists the box in `placeholderColor` at alpha 0.14.
struct TableCellMediaAttachment {
  Rect fixedBounds;
  std::shared_ptr<TableCellMediaImageReference> reference;  // never null
  kf::Rgba placeholderColor;
  bool operator==(const TableCellMediaAttachment&) const = default;
};

}  // namespace kestrow::rendered::tables
