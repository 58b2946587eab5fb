#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrow::linkpreview {

// What a web page says about itself for its preview card. Addresses are absolute http(s) URLs.
struct LinkPageMetadata {
  std::optional<std::string> title;
  std::optional<std::string> imageURL;
  std::optional<std::string> iconURL;
  std::optional<std::string> remoteVideoURL;
  bool isVideo = false;
  bool operator==(const LinkPageMetadata&) const = default;
};

// Reads `html` (a page's first bytes, any encoding the page declares) with libxml2's forgiving
// HTML parser, which never touches the network: the title is "og:title", else the `<title>`
// text (white space collapsed; empty counts as none); the image "og:image" (or its ":url" and
// ":secure_url" forms); the video "og:video" likewise, and `isVideo` when there is one or
// "og:type" begins with "video"; the icon the first `<link>` whose "rel" names "icon", else
// "/favicon.ico". Relative addresses resolve against `pageURL`; addresses that do not resolve
// to http(s) are dropped. Pure; any thread.
[[nodiscard]] LinkPageMetadata readLinkMetadata(std::string_view html, std::string_view pageURL);

}  // namespace kestrow::linkpreview
