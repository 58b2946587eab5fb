/*
 * Sorts a reference into remote or local media by its scheme and extension, and opens what it
 * names. Web addresses are judged by their parsed path alone; those that do not parse fall through
 * to the local checks. Local images go through the shared image cache, so classifying one can
 * decode a file, while the rough variant stops before that step.
 */
#include "app/media/MediaKind.h"

#include <system_error>

#include <glib.h>

#include "app/media/MediaFiles.h"
#include "app/media/MediaImageCache.h"

namespace kestrow::media {

namespace {

bool hasWebScheme(std::string_view reference) {
  return reference.starts_with("http://") || reference.starts_with("https://");
}

// The lowercased extension of a parsed URL's path; none when the reference does not parse.
std::optional<std::string> urlPathExtension(std::string_view reference) {
  const std::string text(reference);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  // Copied because the path belongs to `uri` and goes with the unref. With no flags set, GLib has
  // already decoded its percent escapes.
  const std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return lowercasedExtension(std::filesystem::path(path));
}

std::string fileURLOf(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // GLib refuses a path that is not absolute; the plain prefix then stands in, without escaping.
  if (uri == nullptr) return "file://" + path;
  std::string result(uri);
  g_free(uri);
  return result;
}

}  // namespace

MediaKind MediaKind::classify(std::string_view reference,
                              const std::optional<std::filesystem::path>& vault) {
  if (hasWebScheme(reference)) {
    if (const auto extension = urlPathExtension(reference)) {
      if (videoMediaExtensions().contains(*extension)) {
        return {RemoteVideo{std::string(reference)}};
      }
      if (imageMediaExtensions().contains(*extension)) {
        return {RemoteImage{std::string(reference)}};
      }
      return {RemoteLink{std::string(reference)}};
    }
  }
  // Tested before the load, so a local video is reported even when its file is missing.
  if (isVideoMediaReference(reference)) return {LocalVideo{}};
  if (auto picture = loadCachedMediaImage(reference, vault))
    return {LocalImage{std::move(picture)}};
  return {Missing{}};
}

MediaKind::Rough MediaKind::roughKind(std::string_view reference) {
  if (hasWebScheme(reference) && urlPathExtension(reference)) return Rough::remote;
  if (isVideoMediaReference(reference)) return Rough::localVideo;
  return Rough::local;
}

void openMediaReference(std::string_view reference,
                        const std::optional<std::filesystem::path>& vault,
                        const MediaURLOpener& open) {
  if (hasWebScheme(reference) && urlPathExtension(reference)) {
    open(std::string(reference));
    return;
  }
  const std::string path = mediaImageCacheKey(reference, vault);
  std::error_code error;
  // With the error code, a failed lookup counts as absent instead of throwing.
  if (path.find("://") != std::string::npos || !std::filesystem::exists(path, error)) return;
  open(fileURLOf(path));
}

}  // namespace kestrow::media
