/*
 * Fetches one page, reads its metadata on a background thread, then fetches its image and icon one
 * after the other. A failure of the page ends the fetch with an error, while a failed image merely
 * leaves its field empty. The host is checked before any request, and the same policy travels with
 * each request to the client. Nothing is kept between fetches beyond the borrowed client, the
 * timeout and the policy.
 */
#include "app/linkpreview/LinkPreviewFetcher.h"

#include <utility>

#include <glib.h>

#include "app/linkpreview/LinkMetadataReader.h"
#include "platform/base/Log.h"

namespace kestrow::linkpreview {

namespace {

const kf::Logger& fetcherLog() {
  static const kf::Logger logger("LinkPreviewFetcher");
  return logger;
}

// The URL's host, of any scheme; none without one.
std::optional<std::string> hostOfLink(const std::string& url) {
  // The encoded flag keeps percent escapes in the host as they are written instead of decoding
  // them.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::optional<std::string> host;
  if (const char* name = g_uri_get_host(uri); name != nullptr && *name != '\0') host = name;
  g_uri_unref(uri);
  return host;
}

bool startsWithBytes(std::string_view bytes, std::string_view prefix, size_t at = 0) {
  // The length is tested first because `substr` throws when `at` lies beyond the end.
  return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
}

}  // namespace

bool isAllowlistedPreviewImage(std::string_view bytes) {
  // Twelve bytes cover the longest check below, "WEBP" at bytes 8 to 11. Only these signatures are
  // looked at, so a pass does not mean that the image decodes.
  if (bytes.size() < 12) return false;
  if (startsWithBytes(bytes, "\x89PNG") || startsWithBytes(bytes, "\xFF\xD8\xFF") ||
      startsWithBytes(bytes, "GIF8")) {
    return true;
  }
  if (startsWithBytes(bytes, "RIFF") && startsWithBytes(bytes, "WEBP", 8)) return true;
  return startsWithBytes(bytes, "ftyp", 4);
}

LinkPreviewFetcher::LinkPreviewFetcher(net::HttpClient& client, double timeout,
                                       net::HostPolicy policy)
    : client_(client), timeout_(timeout), policy_(std::move(policy)) {}

// `url` and the check are taken by value so that they live in the coroutine across its
// suspensions, whatever the caller does with its own copies.
kf::Task<LinkPreviewFetchOutcome> LinkPreviewFetcher::fetch(std::string url,
                                                            FinalHostCheck acceptsFinalHost) {
  const std::optional<std::string> host = hostOfLink(url);
  // A policy without `admitsHost` skips this early test; the request below still carries the
  // policy.
  if (!host || (policy_.admitsHost && !policy_.admitsHost(*host))) {
    fetcherLog().info("LinkPreview rejected non-public host {}", kf::pub(host.value_or("<nil>")));
    co_return kf::unexpected(FetchError{.kind = FetchError::Kind::nonPublicHost,
                                        .description = "the host is not public"});
  }
  net::HttpRequest page{.url = url,
                        .policy = policy_,
                        .maxBytes = maxPreviewPageBytes,
                        .overLimit = net::OverLimit::truncate,
                        .timeout = timeout_};
  const net::HttpResult fetched = co_await client_.fetch(std::move(page));
  if (!fetched) {
    const net::HttpError& error = fetched.error();
    if (error.kind == net::HttpErrorKind::timedOut) {
      fetcherLog().info("Metadata fetch timed out for {}", kf::pub(*host));
      co_return kf::unexpected(
          FetchError{.kind = FetchError::Kind::timedOut, .description = error.description});
    }
    fetcherLog().info("Metadata fetch failed for {}: {}", kf::pub(*host),
                      kf::pub(error.description));
    // The client can refuse a host as well, even after the test above has passed; that keeps its
    // own kind, and other failures become `underlying`.
    const auto kind = error.kind == net::HttpErrorKind::nonPublicHost
                          ? FetchError::Kind::nonPublicHost
                          : FetchError::Kind::underlying;
    co_return kf::unexpected(FetchError{.kind = kind, .description = error.description});
  }
  // Up to a mebibyte of HTML: read off the main thread.
  auto read = [body = fetched->body, finalURL = fetched->finalURL] {
    return readLinkMetadata(body, finalURL);
  };
  const LinkPageMetadata metadata =
      co_await kf::onBackground(kf::TaskPriority::utility, std::move(read));
  LinkPreviewFetchResult result{.title = metadata.title,
                                .hostname = hostOfLink(fetched->finalURL).value_or(*host),
                                .isVideo = metadata.isVideo,
                                .remoteVideoURL = metadata.remoteVideoURL};
  // A page that ended elsewhere is not the one asked for: its pictures are not fetched.
  if (acceptsFinalHost && !acceptsFinalHost(*result.hostname)) co_return result;
  result.imageData = co_await loadPreviewImageData(metadata.imageURL);
  result.iconData = co_await loadPreviewImageData(metadata.iconURL);
  co_return result;
}

// Each way to fail gives none, so a missing picture never costs the card its title. Only an
// oversized image and a refused format are logged here.
kf::Task<std::optional<std::string>> LinkPreviewFetcher::loadPreviewImageData(
    std::optional<std::string> url) {
  if (!url) co_return std::nullopt;
  net::HttpRequest request{.url = *url, .policy = policy_, .maxBytes = maxPreviewImageBytes};
  net::HttpResult fetched = co_await client_.fetch(std::move(request));
  if (!fetched) {
    if (fetched.error().kind == net::HttpErrorKind::tooLarge) {
      fetcherLog().info("LinkPreview dropped oversized image ({} bytes)",
                        fetched.error().byteCount);
    }
    co_return std::nullopt;
  }
  if (fetched->body.empty()) co_return std::nullopt;
  if (!isAllowlistedPreviewImage(fetched->body)) {
    fetcherLog().info("LinkPreview dropped image with non-allowlisted format");
    co_return std::nullopt;
  }
  // Moved out, since the body can be as large as `maxPreviewImageBytes`.
  co_return std::move(fetched->body);
}

}  // namespace kestrow::linkpreview
