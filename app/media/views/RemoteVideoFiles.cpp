/*
 * Downloads web videos into a temporary folder and remembers which file belongs to which address.
 * fetch answers from cachedFile when it can; otherwise it makes the folder if needed, lets the
 * client write the body straight to a new file, and records that file after a 2xx answer. The
 * destructor removes the folder with everything in it, so paths handed out are good no longer than
 * this object.
 */
#include "app/media/views/RemoteVideoFiles.h"

#include <system_error>

#include <glib.h>

#include "app/media/MediaFiles.h"

namespace kestrow::media::views {

namespace {

// The video extension of the address's path, so the file is named like what it holds.
std::string videoExtensionOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return "video";
  // The path string belongs to uri, so the extension is taken before the unref.
  const std::string extension = lowercasedExtension(std::filesystem::path(g_uri_get_path(uri)));
  g_uri_unref(uri);
  return videoMediaExtensions().contains(extension) ? extension : "video";
}

}  // namespace

RemoteVideoFiles::~RemoteVideoFiles() {
  if (folder_.empty()) return;
  // With an error_code, a folder that cannot be removed does not throw out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

RemoteVideoFiles& RemoteVideoFiles::shared() {
  static RemoteVideoFiles files;
  return files;
}

const std::filesystem::path& RemoteVideoFiles::folder() {
  if (folder_.empty()) {
    // A folder only this user can enter, so nobody else can swap the files under the player.
    if (gchar* made = g_dir_make_tmp("kestrow-videos-XXXXXX", nullptr)) {
      // If the folder cannot be made, folder_ stays empty and the next call tries again.
      folder_ = made;
      g_free(made);
    }
  }
  return folder_;
}

std::optional<std::filesystem::path> RemoteVideoFiles::cachedFile(const std::string& url) const {
  const auto found = files_.find(url);
  if (found == files_.end()) return std::nullopt;
  std::error_code error;
  // The file may have been deleted since it was recorded. The stale entry stays in the map, and
  // fetch then downloads anew and overwrites it.
  if (!std::filesystem::is_regular_file(found->second, error)) return std::nullopt;
  return found->second;
}

kf::Task<std::optional<std::filesystem::path>> RemoteVideoFiles::fetch(std::string url) {
  if (auto cached = cachedFile(url)) co_return cached;
  if (client_ == nullptr || folder().empty()) co_return std::nullopt;
  // The counter moves on before the wait, so overlapping fetches write to different files. The
  // first address without a known video extension gets "video-1.video".
  const std::filesystem::path file =
      folder_ / ("video-" + std::to_string(++nextFile_) + "." + videoExtensionOf(url));
  net::HttpRequest request{.url = url,
                           .policy = net::HostPolicy::publicHosts(),
                           .maxBytes = maxBytes,
                           .overLimit = net::OverLimit::fail,
                           .timeout = timeout,
                           .bodyFile = file};
  const net::HttpResult result = co_await client_->fetch(std::move(request));
  std::error_code error;
  if (!result || result->status < 200 || result->status > 299) {
    // An error page or a partial body may already be on disk.
    std::filesystem::remove(file, error);
    co_return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(file, error)) co_return std::nullopt;
  files_.insert_or_assign(url, file);
  co_return file;
}

}  // namespace kestrow::media::views
