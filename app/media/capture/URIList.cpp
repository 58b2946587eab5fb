/*
 * Splits a uri-list into lines and lets GLib decode each remaining URI into a local path, skipping
 * whatever does not qualify without failing the whole list.
 */
#include "app/media/capture/URIList.h"

#include <memory>
#include <string>

#include <glib.h>

namespace kestrow::media::capture {

std::vector<std::filesystem::path> fileURIsOfURIList(std::string_view uriList) {
  std::vector<std::filesystem::path> files;
  size_t start = 0;
  while (start < uriList.size()) {
    size_t end = uriList.find('\n', start);
    if (end == std::string_view::npos) end = uriList.size();
    std::string_view line = uriList.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::string uri(line);
    // c_str() would end at an embedded NUL, and a shortened path would be decoded instead.
    if (uri.find('\0') != std::string::npos) continue;
    gchar* host = nullptr;
    gchar* filename = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // Both strings are owned before the checks below, so every early continue frees them.
    const std::unique_ptr<gchar, decltype(&g_free)> ownedHost(host, g_free);
    const std::unique_ptr<gchar, decltype(&g_free)> owned(filename, g_free);
    if (filename == nullptr) continue;
    if (host != nullptr && std::string_view(host) != "localhost") continue;
    files.emplace_back(filename);
  }
  return files;
}

}  // namespace kestrow::media::capture
