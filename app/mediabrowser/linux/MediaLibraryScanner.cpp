/*
 * Connects each window's media browser to its vault and keeps a process-wide list of the living
 * scanners. `scan` loads one window's library, while `openVaults` walks the list and asks each
 * scanner for its current vault, which is how a deletion in one window learns of notes open in
 * another. The list holds plain pointers, so construction and destruction must keep it exact.
 */
#include "app/mediabrowser/linux/MediaLibraryScanner.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/media/OrphanedMediaCleanup.h"
#include "app/mediabrowser/MediaLibraryScan.h"
#include "app/vault/VaultManager.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/MainThread.h"

namespace kestrow::mediabrowser {

namespace {

std::vector<MediaLibraryScanner*>& liveScanners() {
  static std::vector<MediaLibraryScanner*> scanners;
  return scanners;
}

}  // namespace

MediaLibraryScanner::MediaLibraryScanner(
    std::shared_ptr<MediaBrowserViewModel> model,
    std::function<std::optional<shell::Dependencies>()> boundVault)
    : model_(std::move(model)), boundVault_(std::move(boundVault)) {
  kf::assertMain();
  liveScanners().push_back(this);
  // Only the vault lookup is given; `trash` keeps its default from the struct.
  model_->setDeletionServices({.referencingVaults = &MediaLibraryScanner::openVaults});
}

MediaLibraryScanner::~MediaLibraryScanner() { std::erase(liveScanners(), this); }

kf::Task<void> MediaLibraryScanner::scan(shell::Dependencies deps, markup::PrefixMapping mapping) {
  if (deps.vaultStore == nullptr || !deps.vaultManager) co_return;
  // Kept for `openVaults`, so a later reference check parses this window's notes with the same
  // prefixes as its last load.
  mapping_ = mapping;
  co_await loadMedia(model_, *deps.vaultStore, deps.parsedNoteCache, deps.vaultManager,
                     std::move(mapping));
}

std::vector<media::MediaReferenceVault> MediaLibraryScanner::openVaults() {
  kf::assertMain();
  std::vector<media::MediaReferenceVault> vaults;
  for (const MediaLibraryScanner* scanner : liveScanners()) {
    const auto deps = scanner->boundVault_ ? scanner->boundVault_() : std::nullopt;
    if (!deps || deps->vaultStore == nullptr || !deps->vaultManager) continue;
    // Two windows on one vault share the store and the URL; listing both would read the same notes
    // twice.
    const bool listed = std::any_of(vaults.begin(), vaults.end(), [&](const auto& vault) {
      return vault.vaultStore == deps->vaultStore &&
             vault.vaultManager->vaultURL() == deps->vaultManager->vaultURL();
    });
    if (listed) continue;
    media::MediaReferenceVault vault{.vaultStore = deps->vaultStore,
                                     .parsedNoteCache = deps->parsedNoteCache.get(),
                                     .vaultManager = deps->vaultManager.get(),
                                     .prefixMapping = scanner->mapping_};
    if (deps->parseSettings != nullptr) vault.flags = deps->parseSettings->flags();
    vaults.push_back(std::move(vault));
  }
  return vaults;
}

}  // namespace kestrow::mediabrowser
