#pragma once

#include <memory>

#include "app/settings/markup/ui/PrefixGridRowView.h"
#include "core/markup/ItemType.h"

namespace kestrow::settings::ui {

// The prefix row of an editor-only type (heading, completion, move, ...): its field follows
// the content rows' rules, "Duplicate or invalid" shows beside a refused character, and the
// indicator asks the panel to switch the type's prefix on or off; the panel passes the new
// state back with `setDisabled`. Main thread.
class EditorOnlyRow : public PrefixGridRowView {
 public:
  EditorOnlyRow(markup::ItemType type, bool isDisabled, PrefixMappingBinding prefixMapping,
                std::function<void()> onToggleDisabled, themes::Theme theme);

  [[nodiscard]] markup::ItemType type() const { return type_; }
  void setDisabled(bool isDisabled);

 private:
  EditorOnlyRow(markup::ItemType type, std::shared_ptr<bool> isDisabled,
                PrefixMappingBinding prefixMapping, std::function<void()> onToggleDisabled,
                themes::Theme theme);

  markup::ItemType type_;
  // Shared with the base's test of whether the row is off, which outlives no row.
  std::shared_ptr<bool> isDisabled_;
};

}  // namespace kestrow::settings::ui
