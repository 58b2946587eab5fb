#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/editor/EditorCollaborators.h"
#include "app/net/HttpClient.h"

namespace kestrow::window {

// The editor's downloads of web media on media lines: `downloadRemoteMedia` through the
// application's HTTP client into the vault's media folder. Main thread.
class VaultMediaDownloader final : public editor::RemoteMediaDownloader {
 public:
  // Borrows `client`, which must outlive the downloader.
  explicit VaultMediaDownloader(net::HttpClient& client) : client_(client) {}

  [[nodiscard]] kf::Task<kf::Expected<kf::Text, editor::RemoteMediaDownloadError>>
  downloadRemoteMedia(std::string url, std::optional<std::filesystem::path> vaultURL) override;

 private:
  net::HttpClient& client_;
};

}  // namespace kestrow::window
