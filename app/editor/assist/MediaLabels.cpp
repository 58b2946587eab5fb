/*
 * Turns a media reference, either a path or a web address, into what stands in for it: its last
 * path component, a general label, or the name of a symbol chosen by extension. The decisions rest
 * on the text of the reference, without opening the file or fetching the address.
 */
#include "app/editor/assist/MediaLabels.h"

#include <memory>

#include <glib.h>

#include "app/media/MediaFiles.h"

namespace kestrow::editor::assist {

namespace {

bool isWebAddress(std::string_view reference) {
  return reference.starts_with("http://") || reference.starts_with("https://");
}

std::string extensionOf(std::string_view path) {
  const std::string name = lastPathComponent(path);
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden name and a trailing dot has nothing after it, so ".png" and
  // "clip." have no extension, while "clip.MP4" gives "mp4".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(g_ascii_tolower(c));
  return extension;
}

// The path of a web address (no query or fragment), or nothing when it does not parse.
std::optional<std::string> webAddressPath(std::string_view reference) {
  const std::string text(reference);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  // GLib returns an empty string, not null, for an address without a path. The text is copied here
  // because the unref below may free it.
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return path;
}

}  // namespace

std::string lastPathComponent(std::string_view reference) {
  while (reference.size() > 1 && reference.back() == '/') reference.remove_suffix(1);
  // Trailing slashes are already gone, so "a/b/" gives "b", and a reference made only of slashes
  // has shrunk to "/" and gives an empty name.
  if (reference == "/") return {};
  const auto slash = reference.rfind('/');
  return std::string(slash == std::string_view::npos ? reference : reference.substr(slash + 1));
}

std::string mediaFallbackLabel(std::string_view reference) {
  std::string stem = lastPathComponent(reference);
  // Only the last extension is dropped, so "clip.tar.gz" becomes "clip.tar"; a name such as ".png"
  // is kept whole.
  if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot != 0) stem.resize(dot);
  if (!stem.empty()) return stem;
  if (isWebAddress(reference)) return "link";
  const std::string extension = extensionOf(reference);
  if (media::videoMediaExtensions().contains(extension)) return "video";
  if (media::audioMediaExtensions().contains(extension)) return "audio";
  return "image";
}

std::string mediaPlaceholderSymbolName(std::string_view reference) {
  if (isWebAddress(reference)) {
    // The extension is taken from the path alone, since a query after "clip.mp4" would otherwise
    // become part of it. An address that does not parse is handled like a file path below.
    if (const auto path = webAddressPath(reference)) {
      const std::string extension = extensionOf(*path);
      if (media::videoMediaExtensions().contains(extension)) return "film";
      if (media::audioMediaExtensions().contains(extension)) return "music.note";
      if (media::visualMediaExtensions().contains(extension)) return "photo";
      return "link";
    }
  }
  const std::string extension = extensionOf(reference);
  if (media::videoMediaExtensions().contains(extension)) return "film";
  if (media::audioMediaExtensions().contains(extension)) return "music.note";
  if (media::imageMediaExtensions().contains(extension)) return "photo";
  return "photo.badge.exclamationmark";
}

}  // namespace kestrow::editor::assist
