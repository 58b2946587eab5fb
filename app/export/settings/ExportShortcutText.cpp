/*
 * Builds the display text for the export command from its effective key binding, falling back to
 * the command's title, with an overload that asks the shared shortcut store.
 */
#include "app/export/settings/ExportShortcutText.h"

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/ShortcutStore.h"

namespace kestrow::exporting {

kf::Text exportShortcutText(const shortcuts::ShortcutStore& store) {
  if (const auto combo = store.effectiveBinding(shortcuts::AppAction::exportNote)) {
    return kf::toUtf16(combo->displayString());
  }
  return shortcuts::title(shortcuts::AppAction::exportNote);
}

kf::Text exportShortcutText() { return exportShortcutText(shortcuts::ShortcutStore::shared()); }

}  // namespace kestrow::exporting
