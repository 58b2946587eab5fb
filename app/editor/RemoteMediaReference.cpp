#include "app/editor/RemoteMediaReference.h"

#include <glib.h>

#include "app/media/MediaFiles.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor {

std::optional<RemoteReference> remoteReferenceOf(kf::TextView line, kf::TextView marker) {
  const kf::TextView trimmed = kf::trimmedView(line);
  if (!trimmed.starts_with(marker)) return std::nullopt;
  const kf::TextView reference = trimmed.substr(marker.size());
  // Case-sensitive on purpose: the scheme must be written as the note's own links are.
  if (!reference.starts_with(u"http://") && !reference.starts_with(u"https://")) {
    return std::nullopt;
  }
  std::string url = kf::toUtf8(reference);
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  const std::string path = g_uri_get_path(uri);
  std::string hostText = host ? host : "";
  g_uri_unref(uri);
  if (!media::visualMediaExtensions().contains(media::lowercasedExtension(path))) {
    return std::nullopt;
  }
  return RemoteReference{
      .reference = kf::Text(reference), .url = std::move(url), .host = std::move(hostText)};
}

}  // namespace kestrow::editor
