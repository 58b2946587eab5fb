#include "app/window/ui/ProgramVaultServices.h"

#include <filesystem>
#include <utility>

#include "app/automation/NoteAutomationService.h"
#include "app/automation/linux/SpotlightNoteSearchIndex.h"
#include "app/automation/linux/SqliteSearchIndex.h"
#include "app/capture/QuickCaptureService.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/SharedVaultThemes.h"
#include "app/shell/VaultMaintenance.h"
#include "app/snapshots/VaultSnapshotScheduler.h"
#include "app/vault/linux/InotifyEventSource.h"
#include "app/window/SharedIgnoredSpelling.h"
#include "platform/base/Defaults.h"
#include "platform/base/Paths.h"

namespace kestrow::window::ui {

shell::VaultLifecycleCoordinator::Services programVaultServices() {
  // One index for the process, on disk for the desktop search: every window's binding
  // rebuilds and prunes the same one, and every automation write reaches it.
  static const std::shared_ptr<shell::NoteSearchIndex> searchIndex = [] {
    // An index file not made yet holds no notes, whatever version an earlier index left in the
    // settings: the first binding rebuilds it.
    if (!std::filesystem::exists(automation::SqliteSearchIndex::defaultPath())) {
      shell::appUserDefaults().remove(
          shell::VaultLifecycleCoordinator::searchIndexSchemaVersionKey);
    }
    return std::make_shared<automation::SpotlightNoteSearchIndex>(
        automation::SqliteSearchIndex::application());
  }();
  // A note the quick capture appends to is indexed at once, like one the binding indexed.
  if (const auto delegate = shell::AppDelegate::shared(); delegate && delegate->environment()) {
    delegate->environment()->noteAutomationService()->setSearchableIndex(
        automation::SqliteSearchIndex::application());
    delegate->environment()->quickCaptureService()->setNoteIndexer(
        [index = std::weak_ptr<shell::NoteSearchIndex>(searchIndex)](
            const kf::Text& vaultPath, const std::vector<markup::ProcessedItem>& items) {
          if (const auto live = index.lock()) {
            live->indexNote({.vaultPath = vaultPath, .processedItems = items});
          }
        });
  }
  return shell::VaultLifecycleCoordinator::Services{
      .searchIndex = searchIndex,
      .snapshots = nullptr,
      // The bound vault's "spelling.json" feeds the process's ignored words (the spelling menu
      // and the Markup settings edit them).
      .ignoredSpelling = std::make_shared<SharedIgnoredSpelling>(),
      .themes = shell::makeSharedVaultThemes(),
      .makeEventSource = [] { return std::make_unique<platform::InotifyEventSource>(); },
      .tutorialResources = kf::resourcesFolder(),
      .maintenanceActions = shell::maintenance::vaultMaintenanceActions([] {
        const auto delegate = shell::AppDelegate::shared();
        const auto environment = delegate ? delegate->environment() : nullptr;
        return environment ? &environment->linkPreviewStore() : nullptr;
      }),
      .clearMediaStaging = nullptr,
  };
}

std::shared_ptr<shell::VaultLifecycleCoordinator> makeProgramVaultLifecycle() {
  auto services = programVaultServices();
  // The vault's snapshots: one 5 seconds after launch, then the hourly housekeeping.
  snapshots::VaultSnapshotScheduler::install(services);
  auto made = shell::VaultLifecycleCoordinator::createForWindow(std::move(services));
  return made ? std::move(*made) : nullptr;
}

}  // namespace kestrow::window::ui
