/*
 * Keeps the latest entry per action and counts the changes; the bulk calls loop over the single
 * ones and so follow the same rules.
 */
#include "app/palette/PaletteActionRegistry.h"

#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::palette {

void PaletteActionRegistry::registerAction(shortcuts::AppAction action, PaletteEntry entry) {
  kf::assertMain();
  entries_.insert_or_assign(action, std::move(entry));
  // Raised after the map has changed, so a reader that reacts to it finds the new entry.
  generation_.set(generation_.get() + 1);
}

void PaletteActionRegistry::unregisterAction(shortcuts::AppAction action) {
  kf::assertMain();
  if (entries_.erase(action) == 0) return;
  generation_.set(generation_.get() + 1);
}

void PaletteActionRegistry::registerActions(
    const std::vector<shortcuts::AppAction>& actions,
    const std::function<PaletteEntry(shortcuts::AppAction)>& makeEntry) {
  // A list naming one action twice keeps the second entry but still raises the generation by 2.
  for (const auto action : actions) registerAction(action, makeEntry(action));
}

void PaletteActionRegistry::unregisterActions(const std::vector<shortcuts::AppAction>& actions) {
  for (const auto action : actions) unregisterAction(action);
}

}  // namespace kestrow::palette
