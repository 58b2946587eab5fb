/*
 * Decides what a link card shows and does from the cache's entry map and the card's address, and
 * supplies its decoded pictures. The free functions keep no state: `linkCardContent` picks a face
 * and points at the record, and `linkTapOutcome` takes such a record to choose between copying,
 * playing and opening. Whether a video may play is settled in `inlinePlayableURL`, against a set
 * of failed addresses that the caller keeps. The lasting state is in `LinkPreviewImages`, whose
 * lookups change its table and counter without a lock.
 */
#include "app/linkpreview/LinkPreviewCardModel.h"

#include <glib.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "app/linkpreview/LinkPreviewThumbnails.h"
#include "app/media/MediaImageCache.h"
#include "app/net/PublicHosts.h"
#include "app/rendered/settings/ExternalURL.h"
#include "platform/base/Text.h"

namespace kestrow::linkpreview {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPointer = std::unique_ptr<GUri, UriDeleter>;

// GLib reads up to a terminating zero, which a view need not have, hence the copy. A failed parse
// gives a null pointer, on which the deleter is not run.
UriPointer parse(std::string_view url) {
  const std::string owned(url);
  return UriPointer(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, nullptr));
}

// ASCII letters only and independent of the locale, so the bytes of a UTF-8 host outside ASCII
// stay as they are.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return out;
}

bool present(const std::optional<kf::Text>& text) { return text && !text->empty(); }

}  // namespace

std::optional<std::string> urlHostAsWritten(std::string_view url) {
  const UriPointer uri = parse(url);
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || *host == '\0') return std::nullopt;
  // The host belongs to `uri`, which is freed on return, so it is copied out.
  return std::string(host);
}

std::string compactHostLabel(std::string_view url) {
  const auto host = urlHostAsWritten(url);
  if (!host) return std::string(url);
  std::string label = lowered(*host);
  if (label.starts_with("www.")) label.erase(0, 4);
  return label;
}

std::string placeholderHostText(std::string_view url) {
  return urlHostAsWritten(url).value_or(std::string(url));
}

std::optional<std::string> inlinePlayableURL(const vault::LinkPreviewData& data,
                                             const std::set<std::string>& failed) {
  if (!data.isVideo || !data.remoteVideoURL) return std::nullopt;
  const std::string address = kf::toUtf8(*data.remoteVideoURL);
  const UriPointer uri = parse(address);
  if (!uri) return std::nullopt;
  // A successful parse guarantees a scheme, because GLib refuses relative addresses here; the host
  // may still be missing and is tested for null below.
  if (lowered(g_uri_get_scheme(uri.get())) != "https") return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || *host == '\0' || !net::isPublicLinkPreviewHost(host)) return std::nullopt;
  // Compared byte for byte, so the set must hold addresses exactly as this function returns them.
  if (failed.contains(address)) return std::nullopt;
  return address;
}

std::string cardAccessibilityLabel(const vault::LinkPreviewData& data, std::string_view url) {
  std::vector<std::string> parts;
  if (data.title) parts.push_back(kf::toUtf8(*data.title));
  if (data.hostname) parts.push_back(kf::toUtf8(*data.hostname));
  if (data.isVideo) parts.emplace_back("video");
  // Tested before joining so that a record with nothing to say still names its address. With title
  // "Tour", host "example.org" and a video the result is "Link: Tour, example.org, video".
  if (parts.empty()) return "Link: " + std::string(url);
  std::string label = "Link: ";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) label += ", ";
    label += parts[i];
  }
  return label;
}

LinkCardContent linkCardContent(const std::map<std::string, LinkPreviewCacheEntry>& entries,
                                const std::string& url) {
  const auto found = entries.find(url);
  if (found == entries.end()) return {};
  if (const auto* ready = std::get_if<LinkPreviewCacheEntry::Ready>(&found->second.value)) {
    // The pointer stays good while this entry is neither replaced nor erased; adding other
    // addresses does not move it, as map nodes stay in place.
    return {.face = LinkCardContent::Face::ready, .data = &ready->data};
  }
  if (std::holds_alternative<LinkPreviewCacheEntry::Failed>(found->second.value)) {
    return {.face = LinkCardContent::Face::unavailable};
  }
  // A loading entry looks the same as an address without an entry: the placeholder.
  return {};
}

LinkTap linkTapOutcome(std::string_view url, bool command, const vault::LinkPreviewData* data,
                       bool isPlaying, const std::set<std::string>& failed) {
  if (command) return {.kind = LinkTap::Kind::copy, .address = std::string(url)};
  // While the video plays, a further click skips this branch and falls through to opening the
  // page.
  if (data != nullptr && !isPlaying) {
    if (auto playable = inlinePlayableURL(*data, failed)) {
      return {.kind = LinkTap::Kind::play, .address = std::move(*playable)};
    }
  }
  const UriPointer uri = parse(url);
  // The scheme is compared in lowercase, but the address is handed on exactly as given. Text that
  // does not parse opens nothing.
  if (uri && rendered::allowedExternalSchemes().contains(lowered(g_uri_get_scheme(uri.get())))) {
    return {.kind = LinkTap::Kind::open, .address = std::string(url)};
  }
  return {};
}

LinkPreviewImages& LinkPreviewImages::shared() {
  static LinkPreviewImages images;
  return images;
}

std::shared_ptr<const media::MediaPicture> LinkPreviewImages::image(
    const std::optional<std::filesystem::path>& folder, const std::optional<kf::Text>& name) {
  if (!folder || !present(name)) return nullptr;
  const std::string file = kf::toUtf8(*name);
  // Names come from the store file: only the names the thumbnail store makes become paths.
  if (!isLinkPreviewFileName(file)) return nullptr;
  const std::filesystem::path path = *folder / file;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // A missing file, a folder and a failed status call all end here, and the stored picture is
  // dropped so that it does not outlive its file.
  if (error || !std::filesystem::is_regular_file(status)) {
    stored_.removeValue(path.string());
    return nullptr;
  }
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error) return nullptr;
  // A refetched image is written under the same name, so the path alone cannot tell old from new;
  // a changed modification time forces a new decode.
  if (const auto stored = stored_.value(path.string()); stored && stored->modified == modified) {
    return stored->picture;
  }
  std::shared_ptr<const media::MediaPicture> picture;
  const auto size = std::filesystem::file_size(path, error);
  const media::MediaImageDecoder* decoder = media::installedMediaImageDecoder();
  // The size is checked before decoding, so an oversized file costs no decode and does not count
  // in `decodes_`.
  if (!error && size <= static_cast<std::uintmax_t>(maxLinkPreviewImageBytes) &&
      decoder != nullptr) {
    ++decodes_;
    picture = decoder->decode(path);
  }
  // Stored even when there is no picture: an undecodable file is then not tried again on each
  // draw, only once its modification time changes or its entry has been pushed out.
  stored_.insert({.modified = modified, .picture = picture}, path.string());
  return picture;
}

}  // namespace kestrow::linkpreview
