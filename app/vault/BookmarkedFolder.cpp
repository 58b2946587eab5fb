#include "app/vault/BookmarkedFolder.h"

#include <string>
#include <utility>

#include "platform/base/Bookmark.h"
#include "platform/base/Defaults.h"

namespace kestrow::vault {

std::optional<BookmarkedFolder> loadBookmarkedFolder(kf::Defaults& defaults, std::string_view key) {
  auto stored = defaults.dataForKey(key);
  if (!stored) return std::nullopt;
  const auto resolved = kf::resolveBookmark(*stored);
  if (!resolved) return std::nullopt;
  if (!resolved->isStale) {
    return BookmarkedFolder{.bookmarkData = std::move(*stored), .resolvedURL = resolved->path};
  }
  if (!kf::startAccessingBookmarkedPath(resolved->path)) return std::nullopt;
  auto fresh = kf::createBookmark(resolved->path);
  kf::stopAccessingBookmarkedPath(resolved->path);
  if (!fresh) return std::nullopt;
  defaults.set(std::string(key), *fresh);
  return BookmarkedFolder{.bookmarkData = std::move(*fresh), .resolvedURL = resolved->path};
}

}  // namespace kestrow::vault
