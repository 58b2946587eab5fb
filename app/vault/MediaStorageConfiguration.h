#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/base/Data.h"

namespace kf {
class Defaults;
}

namespace kestrow::vault {

// The folder chosen for media outside the vault: the bookmark kept in the user defaults and the
// folder it resolved to when loaded. Only the bookmark is stored; no stored bookmark means the
// media stay in the vault's media folder.
struct MediaStorageConfiguration {
  static constexpr std::string_view defaultsKey = "externalMediaBookmarkData";

  kf::Data bookmarkData;
  std::filesystem::path resolvedURL;

  bool operator==(const MediaStorageConfiguration&) const = default;

  // The stored bookmark and its folder; nullopt without a bookmark or when it does not resolve
  // (the stored bookmark is then left as it is, and nothing is logged). A stale bookmark (the
  // path now names another folder) is made afresh and stored before it is returned.
  [[nodiscard]] static std::optional<MediaStorageConfiguration> load(kf::Defaults& defaults);
  // Stores `configuration.bookmarkData` under `defaultsKey`.
  static void save(kf::Defaults& defaults, const MediaStorageConfiguration& configuration);
};

}  // namespace kestrow::vault
