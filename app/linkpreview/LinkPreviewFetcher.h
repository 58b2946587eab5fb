#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/net/HttpClient.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"

// The metadata of a web link for its preview card: the page's title, the host it finally came
// from, whether it is a video, and its preview image and icon, fetched from public hosts only.
namespace kestrow::linkpreview {

struct LinkPreviewFetchResult {
  std::optional<std::string> title;
  // The host of the address the page finally came from; the requested host when it has none.
  std::optional<std::string> hostname;
  bool isVideo = false;
  std::optional<std::string> remoteVideoURL;
  // Image bytes as fetched (never decoded), each passing `isAllowlistedPreviewImage` and at
  // most `maxPreviewImageBytes`.
  std::optional<std::string> imageData;
  std::optional<std::string> iconData;
  bool operator==(const LinkPreviewFetchResult&) const = default;
};

struct LinkPreviewFetchError {
  enum class Kind {
    // The fetch failed; `description` says why.
    underlying,
    timedOut,
    // The URL has no host or its host is not public: nothing was fetched.
    nonPublicHost,
  };
  Kind kind = Kind::underlying;
  std::string description;
  bool operator==(const LinkPreviewFetchError&) const = default;
};

using LinkPreviewFetchOutcome = kf::Expected<LinkPreviewFetchResult, LinkPreviewFetchError>;

// Whether a page that finally came from `finalHost` is still the one asked for; when not, its
// images are not fetched (the caller discards the result).
using FinalHostCheck = std::function<bool(const std::string& finalHost)>;

// What the link preview cache fetches through. Main thread.
class LinkMetadataFetcher {
 public:
  virtual ~LinkMetadataFetcher() = default;
  [[nodiscard]] virtual kf::Task<LinkPreviewFetchOutcome> fetch(
      std::string url, FinalHostCheck acceptsFinalHost) = 0;
};

inline constexpr int64_t maxPreviewImageBytes = 10485760;
// The first part of a page that is read for its metadata.
inline constexpr int64_t maxPreviewPageBytes = 1048576;

// Whether `bytes` are a preview image of an accepted format, by their first twelve bytes: PNG,
// JPEG, GIF, WebP (RIFF…WEBP) and the ISO media family (HEIC, HEIF, AVIF: "ftyp" at 4).
[[nodiscard]] bool isAllowlistedPreviewImage(std::string_view bytes);

// The fetcher over the application's HTTP client: the page (its first `maxPreviewPageBytes`,
// within `timeout` seconds) read by `readLinkMetadata`, then the image and the icon through the
// same client and host policy. Logs under "LinkPreviewFetcher". Main thread.
class LinkPreviewFetcher final : public LinkMetadataFetcher {
 public:
  using FetchError = LinkPreviewFetchError;

  // Borrows `client`, which must outlive the fetcher. `policy` is the public network unless a
  // test admits its own servers.
  explicit LinkPreviewFetcher(net::HttpClient& client, double timeout = 12,
                              net::HostPolicy policy = net::HostPolicy::publicHosts());

  [[nodiscard]] kf::Task<LinkPreviewFetchOutcome> fetch(std::string url,
                                                        FinalHostCheck acceptsFinalHost) override;

  [[nodiscard]] double timeout() const { return timeout_; }

 private:
  [[nodiscard]] kf::Task<std::optional<std::string>> loadPreviewImageData(
      std::optional<std::string> url);

  net::HttpClient& client_;
  double timeout_;
  net::HostPolicy policy_;
};

}  // namespace kestrow::linkpreview
