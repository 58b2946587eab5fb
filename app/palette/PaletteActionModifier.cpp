/*
 * Ties registry entries to a view's time on screen; the registry is locked anew for each call, so
 * once it is gone both `appear` and `disappear` do nothing.
 */
#include "app/palette/PaletteActionModifier.h"

#include <utility>

namespace kestrow::palette {

PaletteActionModifier::PaletteActionModifier(std::weak_ptr<PaletteActionRegistry> registry,
                                             shortcuts::AppAction action, PaletteEntry entry)
    : registry_(std::move(registry)), action_(action), entry_(std::move(entry)) {}

void PaletteActionModifier::appear() {
  // Passes a copy, so `entry_` stays whole for another `appear` after a `disappear`.
  if (const auto registry = registry_.lock()) registry->registerAction(action_, entry_);
}

void PaletteActionModifier::disappear() {
  if (const auto registry = registry_.lock()) registry->unregisterAction(action_);
}

PaletteBulkActionsModifier::PaletteBulkActionsModifier(
    std::weak_ptr<PaletteActionRegistry> registry, std::vector<shortcuts::AppAction> actions,
    std::function<PaletteEntry(shortcuts::AppAction)> makeEntry)
    : registry_(std::move(registry)), actions_(std::move(actions)), makeEntry_(std::move(makeEntry)) {}

void PaletteBulkActionsModifier::appear() {
  // The factory runs again on each appearing: its entries are made anew, not kept here.
  if (const auto registry = registry_.lock()) registry->registerActions(actions_, makeEntry_);
}

void PaletteBulkActionsModifier::disappear() {
  if (const auto registry = registry_.lock()) registry->unregisterActions(actions_);
}

}  // namespace kestrow::palette
