#pragma once

#include "app/settings/markup/ui/PrefixGridRowView.h"

namespace kestrow::settings::ui {

// The row of the escape character, after the editor-only rows. Its field takes the backslash
// but no type's or callout's prefix ("Invalid character"); its indicator switches escaping off
// (the entry is removed) or back on with the backslash, and writes the mapping itself. While
// escaping is off the field shows a dimmed backslash. Main thread.
class EscapeRow : public PrefixGridRowView {
 public:
  EscapeRow(PrefixMappingBinding prefixMapping, themes::Theme theme);
};

}  // namespace kestrow::settings::ui
