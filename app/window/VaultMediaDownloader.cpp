/*
 * Hands the download to the media module's function and converts its outcome, path or failure,
 * into the editor's types.
 */
#include "app/window/VaultMediaDownloader.h"

#include <utility>

#include "app/media/RemoteMediaDownload.h"

namespace kestrow::window {

kf::Task<kf::Expected<kf::Text, editor::RemoteMediaDownloadError>>
VaultMediaDownloader::downloadRemoteMedia(std::string url,
                                          std::optional<std::filesystem::path> vaultURL) {
  const auto stored =
      co_await media::downloadRemoteMedia(client_, std::move(url), std::move(vaultURL));
  if (!stored) {
    // Only the description of the error is carried over to the editor.
    co_return kf::unexpected(editor::RemoteMediaDownloadError{stored.error().description});
  }
  co_return kf::toUtf16(*stored);
}

}  // namespace kestrow::window
