#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/media/MediaNames.h"
#include "app/net/HttpClient.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"

// Web images and videos brought into the vault: one download stored under a generated name in
// the media folder.
namespace kestrow::media {

// The largest body stored.
inline constexpr int64_t maxRemoteMediaBytes = 100LL * 1048576;
// The longest one download may take, in seconds.
inline constexpr double remoteMediaTimeout = 300;

// The extension of a Content-Type header's media type (the part before the first ";", spaces
// and tabs trimmed, compared exactly): png, jpg, gif, webp, heic, tiff, bmp, svg, mp4, mov,
// m4v, webm, avi; none for any other type. Pure.
[[nodiscard]] std::optional<std::string> extensionForContentType(std::string_view header);

// The extension a download of `url` with `contentType` is stored with: the URL path's own when
// it is a visual media extension (lowercased), else the content type's, else "png". Pure.
[[nodiscard]] std::string remoteMediaExtension(std::string_view url, std::string_view contentType);

struct RemoteMediaError {
  std::string description;
  bool operator==(const RemoteMediaError&) const = default;
};

// Downloads `url` through `client` (public hosts only, 2xx only, at most `maxRemoteMediaBytes`)
// into a hidden temporary file of the vault's media folder, then gives it a generated name
// (`random` draws it) with `remoteMediaExtension`, never replacing a file already there.
// Returns the stored file name; on any failure nothing is left behind. Main thread.
[[nodiscard]] kf::Task<kf::Expected<std::string, RemoteMediaError>> downloadRemoteMedia(
    net::HttpClient& client, std::string url, std::optional<std::filesystem::path> vault,
    RandomSource random = secureRandom64);

}  // namespace kestrow::media
