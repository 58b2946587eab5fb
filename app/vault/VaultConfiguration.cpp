/*
 * Keeps the vault folder choice in the defaults under defaultsKey. Only the bookmark data is
 * saved; the resolved URL comes from loadBookmarkedFolder on each load, and no configuration is
 * returned when that yields no folder.
 */
#include "app/vault/VaultConfiguration.h"

#include <string>
#include <utility>

#include "app/vault/BookmarkedFolder.h"
#include "platform/base/Defaults.h"

namespace kestrow::vault {

std::optional<VaultConfiguration> VaultConfiguration::load(kf::Defaults& defaults) {
  auto folder = loadBookmarkedFolder(defaults, defaultsKey);
  if (!folder) return std::nullopt;
  return VaultConfiguration{.bookmarkData = std::move(folder->bookmarkData),
                            .resolvedURL = std::move(folder->resolvedURL)};
}

void VaultConfiguration::save(kf::Defaults& defaults, const VaultConfiguration& configuration) {
  defaults.set(std::string(defaultsKey), configuration.bookmarkData);
}

}  // namespace kestrow::vault
