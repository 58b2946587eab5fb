#pragma once

#include <memory>

#include "app/shell/VaultLifecycleCoordinator.h"

namespace kestrow::window::ui {

// What the program's windows bind their vault with: the inotify file-event source, the vault's
// own themes folder through the shared theme registry, the process's search index (kept in
// memory), the tutorial resources of the resource folder and the maintenance loop's actions
// over the application's link-preview store. Main thread.
[[nodiscard]] shell::VaultLifecycleCoordinator::Services programVaultServices();

// A window's vault binding over the program's services, with the vault's snapshots; null
// (logged) when no vault can be made.
[[nodiscard]] std::shared_ptr<shell::VaultLifecycleCoordinator> makeProgramVaultLifecycle();

}  // namespace kestrow::window::ui
