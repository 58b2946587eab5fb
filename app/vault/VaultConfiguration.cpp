#include "app/vault/VaultConfiguration.h"

#include <string>

#include "platform/base/Bookmark.h"
#include "platform/base/Defaults.h"

namespace kestrow::vault {

std::optional<VaultConfiguration> VaultConfiguration::load(kf::Defaults& defaults) {
  auto stored = defaults.dataForKey(defaultsKey);
  if (!stored) return std::nullopt;
  const auto resolved = kf::resolveBookmark(*stored);
  if (!resolved) return std::nullopt;
  if (!resolved->isStale) {
    return VaultConfiguration{.bookmarkData = std::move(*stored), .resolvedURL = resolved->path};
  }
  if (!kf::startAccessingBookmarkedPath(resolved->path)) return std::nullopt;
  auto fresh = kf::createBookmark(resolved->path);
  kf::stopAccessingBookmarkedPath(resolved->path);
  if (!fresh) return std::nullopt;
  VaultConfiguration configuration{.bookmarkData = std::move(*fresh),
                                   .resolvedURL = resolved->path};
  save(defaults, configuration);
  return configuration;
}

void VaultConfiguration::save(kf::Defaults& defaults, const VaultConfiguration& configuration) {
  defaults.set(std::string(defaultsKey), configuration.bookmarkData);
}

}  // namespace kestrow::vault
