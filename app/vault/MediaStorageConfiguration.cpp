/*
 * Loads and saves the bookmark of the external media folder, both under `defaultsKey`, leaving the
 * resolving to loadBookmarkedFolder.
 */
#include "app/vault/MediaStorageConfiguration.h"

#include <string>
#include <utility>

#include "app/vault/BookmarkedFolder.h"
#include "platform/base/Defaults.h"

namespace kestrow::vault {

std::optional<MediaStorageConfiguration> MediaStorageConfiguration::load(kf::Defaults& defaults) {
  auto folder = loadBookmarkedFolder(defaults, defaultsKey);
  if (!folder) return std::nullopt;
  return MediaStorageConfiguration{.bookmarkData = std::move(folder->bookmarkData),
                                   .resolvedURL = std::move(folder->resolvedURL)};
}

void MediaStorageConfiguration::save(kf::Defaults& defaults,
                                     const MediaStorageConfiguration& configuration) {
  // `resolvedURL` is not written: changing it alone and saving has no lasting effect, as load
  // takes the folder from the bookmark.
  defaults.set(std::string(defaultsKey), configuration.bookmarkData);
}

}  // namespace kestrow::vault
