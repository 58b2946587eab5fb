/*
 * Fetches a web picture or video into a hidden file of the media folder, then renames it to a
 * generated name. The rename waits for the response because the extension may depend on its
 * content type. Since both names are in one folder, the last step is a plain rename, and a
 * half-written body never bears a final name.
 */
#include "app/media/RemoteMediaDownload.h"

#include <array>
#include <system_error>
#include <utility>

#include <glib.h>

#include "app/media/MediaFiles.h"
#include "platform/base/Fs.h"
#include "platform/base/MainThread.h"

namespace kestrow::media {

namespace {

// Names drawn for one download before it gives up on finding a free one.
constexpr int maxNameDraws = 100;

std::string_view trimmedMediaType(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The lowercased extension of the URL's path, "" when it has none or does not parse.
std::string downloadPathExtension(std::string_view url) {
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return {};
  // Copied before the release below, which may free the text the path points to.
  const std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return lowercasedExtension(std::filesystem::path(path));
}

}  // namespace

std::optional<std::string> extensionForContentType(std::string_view header) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> table{{
      {"image/png", "png"},
      {"image/jpeg", "jpg"},
      {"image/gif", "gif"},
      {"image/webp", "webp"},
      {"image/heic", "heic"},
      {"image/tiff", "tiff"},
      {"image/bmp", "bmp"},
      {"image/svg+xml", "svg"},
      {"video/mp4", "mp4"},
      {"video/quicktime", "mov"},
      {"video/x-m4v", "m4v"},
      {"video/webm", "webm"},
      {"video/x-msvideo", "avi"},
  }};
  // The first non-empty piece between ";"s; the whole value when there is none.
  std::string_view type = header;
  for (size_t start = 0; start <= header.size();) {
    // Capping at the header's size handles a last piece without ";" and lets the loop end. In ";
    // image/png; x=1" the first piece is empty (start 0, end 0); the next runs from 1 to 11 and
    // trims to "image/png".
    const size_t end = std::min(header.find(';', start), header.size());
    if (end > start) {
      type = trimmedMediaType(header.substr(start, end - start));
      break;
    }
    start = end + 1;
  }
  for (const auto& [name, extension] : table) {
    if (name == type) return std::string(extension);
  }
  return std::nullopt;
}

std::string remoteMediaExtension(std::string_view url, std::string_view contentType) {
  const std::string own = downloadPathExtension(url);
  // A known extension in the URL wins over the server's type: "a.jpg" sent as image/png is stored
  // as jpg, while "pic.php" sent as image/webp becomes webp.
  if (!own.empty() && visualMediaExtensions().contains(own)) return own;
  if (auto mapped = extensionForContentType(contentType)) return *mapped;
  return "png";
}

// The coroutine owns its copies of the URL, vault and random source across the wait, but `client`
// is a reference and must live until the task ends.
kf::Task<kf::Expected<std::string, RemoteMediaError>> downloadRemoteMedia(
    net::HttpClient& client, std::string url, std::optional<std::filesystem::path> vault,
    RandomSource random) {
  kf::assertMain();
  const std::filesystem::path folder = mediaDirectoryURL(vault);
  // Hidden, so that listings and the media browser never show a download in progress.
  const std::filesystem::path temporary = folder / ("." + generateMediaName(random) + ".download");
  // The URL is copied, not moved, because its extension is read after the fetch.
  net::HttpRequest request{.url = url,
                           .maxBytes = maxRemoteMediaBytes,
                           .timeout = remoteMediaTimeout,
                           .bodyFile = temporary};
  const net::HttpResult fetched = co_await client.fetch(std::move(request));
  if (!fetched) co_return kf::unexpected(RemoteMediaError{fetched.error().description});
  const std::string extension = remoteMediaExtension(url, fetched->contentType);
  for (int draw = 0; draw < maxNameDraws; ++draw) {
    const std::string name = generateMediaName(random) + "." + extension;
    const auto moved = kf::renameNoReplace(temporary, folder / name);
    if (moved) co_return name;
    // Just a name already taken leads to another draw; any other failure would likely repeat, so
    // it removes the temporary file and ends the download.
    if (moved.error().domain == kf::FsErrorDomain::posix && moved.error().code == EEXIST) continue;
    // A failed removal is ignored so that the caller gets the rename's error.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    co_return kf::unexpected(RemoteMediaError{moved.error().message});
  }
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  co_return kf::unexpected(RemoteMediaError{"no free name in the media folder"});
}

}  // namespace kestrow::media
