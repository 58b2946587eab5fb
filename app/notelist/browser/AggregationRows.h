#pragma once

#include <string>
#include <vector>

#include "app/themes/Theme.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::notelist::browser {

// One choice of the aggregation sheet's "Type" picker.
struct AggregationTypeOption {
  markup::ItemType type;
  std::string label;
  bool operator==(const AggregationTypeOption&) const = default;
};
// "Tasks", "Highlights", "Quotations", "Bullets", in that order.
[[nodiscard]] const std::vector<AggregationTypeOption>& aggregationTypeOptions();

// The symbol and theme colour in front of an item of `type`.
struct AggregationRowStyle {
  std::string symbol;
  themes::PlatformColor themes::Theme::* color = &themes::Theme::secondary;
};
[[nodiscard]] AggregationRowStyle aggregationRowStyle(markup::ItemType type);

// What one collected item's row shows: its display text when it has one, else its raw text;
// a completed item is struck through in `secondary` (its symbol stays).
struct AggregationRow {
  kf::Text text;
  bool isCompleted = false;
  AggregationRowStyle style;
};
[[nodiscard]] AggregationRow aggregationRow(const document::ItemNode& node);

}  // namespace kestrow::notelist::browser
