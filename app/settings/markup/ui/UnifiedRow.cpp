/*
 * Turns an item type into the arguments of `ContentRowView`: its display name, a prefix target
 * only if `showPrefix` is set, and an enable indicator for each type except `plainText`.
 */
#include "app/settings/markup/ui/UnifiedRow.h"

#include <utility>

#include "app/settings/markup/ItemTypeNames.h"

namespace kestrow::settings::ui {

UnifiedRow::UnifiedRow(markup::ItemType type, ContentRowFlags flags, bool showPrefix,
                       PrefixMappingBinding prefixMapping, ContentRowActions actions,
                       themes::Theme theme)
    : ContentRowView(displayName(type),
                     showPrefix ? std::optional<PrefixFieldController::Target>(type) : std::nullopt,
                     type != markup::ItemType::plainText, flags, std::move(prefixMapping),
                     std::move(actions), std::move(theme)),
      type_(type) {}

}  // namespace kestrow::settings::ui
