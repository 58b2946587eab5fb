/*
 * Builds a callout's content row by handing the shared row view its display name and prefix entry,
 * and renames it after edits.
 */
#include "app/settings/markup/ui/CalloutContentRow.h"

#include <utility>

namespace kestrow::settings::ui {

// The base is initialised before calloutId_, so the id is copied into the prefix entry first and
// moved last.
CalloutContentRow::CalloutContentRow(kf::Text calloutId,
                                     const markup::CalloutDefinition& definition,
                                     ContentRowFlags flags, PrefixMappingBinding prefixMapping,
                                     ContentRowActions actions, themes::Theme theme)
    : ContentRowView(definition.displayName(), CalloutPrefixEntry{calloutId}, true, flags,
                     std::move(prefixMapping), std::move(actions), std::move(theme)),
      calloutId_(std::move(calloutId)) {}

void CalloutContentRow::setDefinition(const markup::CalloutDefinition& definition) {
  setName(definition.displayName());
}

}  // namespace kestrow::settings::ui
