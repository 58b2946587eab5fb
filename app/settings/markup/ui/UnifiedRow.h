#pragma once

#include "app/settings/markup/ui/ContentRowView.h"
#include "core/markup/ItemType.h"

namespace kestrow::settings::ui {

// The content row of an item type, named by its display name. `showPrefix` false (the plain
// paragraph row) shows the letter "T" in place of the field; the plain-text row has no enable
// indicator. Main thread.
class UnifiedRow : public ContentRowView {
 public:
  UnifiedRow(markup::ItemType type, ContentRowFlags flags, bool showPrefix,
             PrefixMappingBinding prefixMapping, ContentRowActions actions, themes::Theme theme);

  [[nodiscard]] markup::ItemType type() const { return type_; }

 private:
  markup::ItemType type_;
};

}  // namespace kestrow::settings::ui
