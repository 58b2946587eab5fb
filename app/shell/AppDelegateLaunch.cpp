/*
 * Runs the launch steps that must finish before a window can work with a vault. The background
 * refusal comes first, then the test-harness exit, so both leave before settings, diagnostics or
 * files are touched. After that the order is settings, old-file cleanup, vault, container, caches
 * and memory monitoring. A returned failure carries the exit status and message; an empty result
 * lets the launch go on.
 */
#include <system_error>

#include "app/editor/services/CodeBlockHighlightCache.h"
#include "app/media/MediaImageCache.h"
#include "app/media/ThumbnailCache.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/AppSettings.h"
#include "app/shell/DiagnosticsCoordinator.h"
#include "app/shell/EphemeralVaultRegistry.h"
#include "app/shell/LaunchConfig.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/sync/MemoryCoordinator.h"
#include "app/sync/RenderCache.h"
#include "app/vault/VaultManager.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"

// The launch steps of the application delegate.
namespace kestrow::shell {

namespace {

// The folder the launch tried to open, for the failure message.
std::string launchVaultFolder(const LaunchConfig& config) {
  // The path override wins over the ephemeral flag when both are set. The ephemeral case names
  // only the temporary folder, not the vault's own folder inside it.
  if (config.vaultPath) return config.vaultPath->string();
  if (config.vaultEphemeral) return kf::temporaryFolder().string();
  auto folder = vault::VaultManager::defaultVaultURL();
  return folder ? folder->string() : (kf::applicationSupportFolder() / "Vault").string();
}

}  // namespace

std::optional<LaunchFailure> backgroundLaunchRefusal(const LaunchConfig& config) {
  if (!config.isBackground || config.hasVaultOverride()) return std::nullopt;
  return LaunchFailure{.exitStatus = backgroundWithoutVaultStatus,
                       .message =
                           "kestrow: KESTROW_BACKGROUND=1 requires KESTROW_VAULT_PATH or "
                           "KESTROW_VAULT_EPHEMERAL=1\n"};
}

void removeLegacyDatabaseFiles(const std::filesystem::path& supportFolder) {
  for (const char* name : {"db.sqlite", "db.sqlite-wal", "db.sqlite-shm"}) {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so one file that cannot be removed
    // does not keep the loop from trying the next.
    std::filesystem::remove(supportFolder / name, ignored);
  }
}

std::optional<LaunchFailure> AppDelegate::applicationWillFinishLaunching(
    const LaunchConfig& config) {
  kf::assertMain();
  becomeShared();
  // Checked before the harness exit, so a background config without a vault yields status 78 even
  // under the test harness.
  if (auto refusal = backgroundLaunchRefusal(config)) return refusal;
  if (runKind_.isTestHarness) return std::nullopt;

  // Chooses the settings suite before anything opens the store with the standard one.
  (void)appUserDefaults();
  DiagnosticsCoordinator::shared().start();
  removeLegacyDatabaseFiles(kf::applicationSupportFolder());
  (void)shortcuts::ShortcutStore::shared().resolveUpgradeConflicts();
  markup::PrefixMapping prefixMapping = markup::storedPrefixMapping(appUserDefaults());

  auto manager = makeVaultManagerForLaunch(config);
  // Returning here leaves environment_ unset, though the shared delegate is already in place and
  // the old database files are already gone.
  if (!manager) {
    return LaunchFailure{.exitStatus = vaultUnavailableStatus,
                         .message = "kestrow: cannot open the vault folder " +
                                    launchVaultFolder(config) + ": " + manager.error().message +
                                    "\n"};
  }
  environment_ = AppEnvironment::create(std::shared_ptr<vault::VaultManager>(std::move(*manager)),
                                        std::move(prefixMapping));

  // The shared caches register with the coordinator when first made.
  const auto coordinator = sync::MemoryCoordinator::shared();
  (void)sync::RenderCache::shared();
  editor::RouterCacheRegistration::registerShared();
  editor::CodeBlockHighlightCacheRegistration::registerShared();
  media::MediaCacheRegistration::registerShared();
  media::ThumbnailCacheRegistration::registerShared();
  // Monitoring starts last, so the first pressure event finds the caches above already registered.
  coordinator->startMonitoring(sync::makeSystemMemoryPressureSource());
  return std::nullopt;
}

}  // namespace kestrow::shell
