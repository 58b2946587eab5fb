#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/base/Data.h"

namespace kf {
class Defaults;
}

namespace kestrow::vault {

// A folder remembered in the user defaults as a bookmark, with where it resolved now.
struct BookmarkedFolder {
  kf::Data bookmarkData;
  std::filesystem::path resolvedURL;
};

// The bookmark stored under `key` and its folder; nullopt without a bookmark or when it does not
// resolve (the stored bookmark is then left as it is, and nothing is logged). A stale bookmark
// (the path now names another folder) is made afresh and stored under `key` before it is
// returned.
[[nodiscard]] std::optional<BookmarkedFolder> loadBookmarkedFolder(kf::Defaults& defaults,
                                                                   std::string_view key);

}  // namespace kestrow::vault
