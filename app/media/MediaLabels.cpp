/*
 * Derives short texts and symbol names from a reference's spelling, without touching the disk.
 * Captions start from the last path component with its extension cut off. Symbols go by extension,
 * taken from the parsed path for a web address and from the raw text otherwise.
 */
#include "app/media/MediaLabels.h"

#include <glib.h>

#include "app/media/MediaFiles.h"

namespace kestrow::media {

namespace {

bool isWebAddress(std::string_view reference) {
  return reference.starts_with("http://") || reference.starts_with("https://");
}

// The lowercased extension of the last component; a leading dot (".profile") is no extension.
std::string extensionOf(std::string_view path) {
  const std::string name = lastPathComponent(path);
  const auto dot = name.rfind('.');
  // No extension for "photo", ".profile" or "clip."; the last test also keeps `substr` from
  // yielding an empty one.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return lowercasedPosix(std::string_view(name).substr(dot + 1));
}

// The path of a web address (no query or fragment), or nothing when it does not parse.
std::optional<std::string> webAddressPath(std::string_view reference) {
  const std::string text(reference);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  // A copy, since the string GLib returns is freed with `uri`.
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return path;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string stripEnclosingQuotes(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  // The size test keeps a lone quote from matching itself as both ends. For a quoted " a " the
  // result keeps its inner spaces.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
      text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}

std::string lastPathComponent(std::string_view reference) {
  while (reference.size() > 1 && reference.back() == '/') reference.remove_suffix(1);
  // The loop above leaves one "/" of a reference made of slashes only, which is caught here.
  // "trips/day/" has become "trips/day" and gives "day".
  if (reference == "/") return {};
  const auto slash = reference.rfind('/');
  return std::string(slash == std::string_view::npos ? reference : reference.substr(slash + 1));
}

std::optional<std::string> mediaFileStem(std::string_view reference) {
  std::string stem = lastPathComponent(reference);
  // Only the last dot cuts: "archive.tar.gz" gives "archive.tar". Unlike in `extensionOf`, a
  // leading dot counts, so ".mp4" leaves nothing.
  if (const auto dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
  if (stem.empty()) return std::nullopt;
  return stem;
}

std::string mediaFallbackLabel(std::string_view reference) {
  if (auto stem = mediaFileStem(reference)) return std::move(*stem);
  if (isWebAddress(reference)) return "link";
  const std::string extension = extensionOf(reference);
  if (videoMediaExtensions().contains(extension)) return "video";
  if (audioMediaExtensions().contains(extension)) return "audio";
  return "image";
}

std::string mediaPlaceholderSymbolName(std::string_view reference) {
  if (isWebAddress(reference)) {
    // The path is used so that a query cannot decide: "a.mp4?x=b.png" is a film, though the raw
    // text ends in "png". An address that does not parse falls to the raw text below.
    if (const auto path = webAddressPath(reference)) {
      const std::string extension = extensionOf(*path);
      if (videoMediaExtensions().contains(extension)) return "film";
      if (audioMediaExtensions().contains(extension)) return "music.note";
      if (visualMediaExtensions().contains(extension)) return "photo";
      return "link";
    }
  }
  const std::string extension = extensionOf(reference);
  if (videoMediaExtensions().contains(extension)) return "film";
  if (audioMediaExtensions().contains(extension)) return "music.note";
  if (imageMediaExtensions().contains(extension)) return "photo";
  return "photo.badge.exclamationmark";
}

}  // namespace kestrow::media
