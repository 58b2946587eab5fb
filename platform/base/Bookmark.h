#pragma once

#include <filesystem>
#include <optional>

#include "platform/base/Data.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"

namespace kf {

// What a bookmark resolved to. `isStale` says the path now names another file or folder than
// the one bookmarked (it was replaced, or moved away and another put in its place): the
// caller should make a fresh bookmark of `path` and store it in place of the old one.
struct BookmarkResolution {
  std::filesystem::path path;
  bool isStale = false;

  bool operator==(const BookmarkResolution&) const = default;
};

// A bookmark is a record of a path and the identity (device and inode) of what was there,
// opaque bytes to its keepers. Linux has no file references that follow a moved folder, so a
// bookmark resolves by its path alone, and no sandbox, so access is never refused.

// A bookmark of the file or folder at `path` (made absolute). Fails with the stat error when
// nothing is there, and with EILSEQ for a path that is not UTF-8.
[[nodiscard]] Expected<Data, FsError> createBookmark(const std::filesystem::path& path);

// The bookmarked path when something exists there; nullopt for bytes that are not a bookmark
// and for a path where nothing exists now.
[[nodiscard]] std::optional<BookmarkResolution> resolveBookmark(const Data& bookmark);

// Access to a bookmarked path while a caller works in it. Always granted here; kept so that
// callers pair the two calls where a platform needs them.
[[nodiscard]] bool startAccessingBookmarkedPath(const std::filesystem::path& path);
void stopAccessingBookmarkedPath(const std::filesystem::path& path);

}  // namespace kf
