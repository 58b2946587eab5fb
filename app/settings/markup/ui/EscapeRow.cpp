/*
 * Sets up a prefix grid row whose off state is read from the mapping itself: no escape character
 * means off, so no separate flag has to be kept in step.
 */
#include "app/settings/markup/ui/EscapeRow.h"

#include <utility>

#include "app/settings/markup/ItemTypeNames.h"
#include "app/settings/markup/MarkupRowTexts.h"

namespace kestrow::settings::ui {

EscapeRow::EscapeRow(PrefixMappingBinding prefixMapping, themes::Theme theme)
    : PrefixGridRowView(
          {.target = EscapePrefixEntry{},
           .name = displayName(markup::ItemType::escape),
           .message = escapeRowMessage(),
           // Not translated, unlike the editor-only rows' names.
           .helpOn = u"Disable Escape",
           .helpOff = u"Enable Escape"},
          prefixMapping,
          [](const markup::PrefixMapping& mapping) { return !mapping.escapeCharacter(); },
          [this] {
            if (!binding().get || !binding().set) return;
            // Starts from the mapping as it is now; one captured at construction would write back
            // stale prefixes.
            binding().set(toggleEscapeCharacter(binding().get()));
            mappingChanged();
          },
          std::move(theme)) {}

}  // namespace kestrow::settings::ui
