/*
 * Turns the formats offered by a drop or the clipboard into staged files and notifications. Both
 * entry points ask for the capture target first, then try the formats in a fixed order: files,
 * PNG, TIFF converted to PNG and, for drops, text. Staging runs through the injected ports, and
 * each success is posted to the notification centre with the markup that refers to the new file. A
 * failed copy is logged and not announced.
 */
#include "app/media/capture/CaptureStaging.h"

#include <memory>
#include <system_error>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "app/media/capture/URIList.h"
#include "core/markup/ItemType.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::media::capture {

namespace {

const kf::Logger& logger() {
  static const kf::Logger log("IMG-DROP");
  return log;
}

// GLib escapes the path into a URI and gives null when it cannot, as for a relative path; the
// plain join is then the fallback, without escaping.
std::string fileURI(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return "file://" + path.string();
  std::string text(uri);
  g_free(uri);
  return text;
}

// Domain "disk", code 5 and description "full" give "disk 5: full".
std::string describe(const MediaStorageError& error) {
  return error.domain + " " + std::to_string(error.code) + ": " + error.description;
}

}  // namespace

CaptureStagingPorts realCaptureStagingPorts() {
  return {.stageFile =
              [](const std::filesystem::path& source) {
                return stageMediaFile(source, std::nullopt, std::nullopt);
              },
          .stageImageData = [](std::string_view png) { return stageImageData(png); }};
}

MediaResult<StagedMedia> stageImageData(std::string_view png) {
  return stageMediaData(png, "png", std::nullopt, std::nullopt);
}

// Decodes the bytes with whichever loader gdk-pixbuf detects from their content, then encodes the
// image again as PNG. The result stays none unless the write, the close and the encoding all
// succeed.
std::optional<std::string> pngOfImageData(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                              nullptr) != FALSE;
  // Closed even when the write failed, because a loader has to be closed before its last reference
  // goes. Closing also ends the input, so truncated data can still fail here.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  std::optional<std::string> png;
  if (written && closed) {
    // The loader owns this image, so it is not released here and must be used before the loader is
    // unreferenced.
    if (GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader)) {
      gchar* buffer = nullptr;
      gsize size = 0;
      if (gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", nullptr, nullptr) != FALSE) {
        png = std::string(buffer, size);
      }
      g_free(buffer);
    }
  }
  g_object_unref(loader);
  return png;
}

// The prefix comes from the target's mapping for media items, so the markup follows the capture's
// own settings. A prefix "!" and a file "a.png" give the markup "! a.png".
void postStagedMedia(const StagedMedia& staged, const CaptureTarget& target,
                     kf::NotificationCenter& center) {
  kf::assertMain();
  const std::string prefix =
      kf::toUtf8(target.prefixMapping.prefixForType(markup::ItemType::media));
  kf::PlistDictionary info{
      {"markup", prefix + " " + staged.fileName},
      {"stagedURL", fileURI(staged.url)},
      {"relativePath", staged.fileName},
      {"ext", lowercasedExtension(staged.fileName)},
  };
  if (target.vaultURL) info.emplace("vaultURL", fileURI(*target.vaultURL));
  center.post(std::string(stageMediaNotification), std::move(info));
}

CaptureStager::CaptureStager(CaptureTargetProvider target, kf::NotificationCenter& center,
                             CaptureStagingPorts ports)
    : target_(std::move(target)), center_(center), ports_(std::move(ports)) {}

// Returns an empty list both for a missing uri-list and for one in which nothing qualifies;
// callers treat the two alike and go on to the next format. The cheap extension test comes before
// the file system is asked.
std::vector<std::filesystem::path> CaptureStager::acceptedFiles(
    const std::optional<std::string>& uriList) {
  std::vector<std::filesystem::path> accepted;
  if (!uriList) return accepted;
  for (const std::filesystem::path& file : fileURIsOfURIList(*uriList)) {
    if (!visualMediaExtensions().contains(lowercasedExtension(file))) continue;
    // Only regular files are copied: a folder, device, FIFO or socket is never opened.
    std::error_code error;
    // The error code overload yields false for a missing or unreadable path instead of throwing.
    // Symbolic links are followed, so a link to a regular file passes.
    if (!std::filesystem::is_regular_file(file, error)) continue;
    accepted.push_back(file);
  }
  return accepted;
}

// Files are handled independently: with three files and a failure on the second, the first and
// third are still announced, in list order.
void CaptureStager::stageFiles(const std::vector<std::filesystem::path>& files,
                               const CaptureTarget& target, std::string_view failureLog) const {
  for (const std::filesystem::path& file : files) {
    const MediaResult<StagedMedia> staged = ports_.stageFile(file);
    if (staged) {
      postStagedMedia(*staged, target, center_);
    } else {
      logger().error(failureLog, describe(staged.error()));
    }
  }
}

// True only when the bytes were staged and announced; false lets a caller try another format.
bool CaptureStager::stageData(std::string_view png, const CaptureTarget& target,
                              std::string_view failureLog) const {
  const MediaResult<StagedMedia> staged = ports_.stageImageData(png);
  if (!staged) {
    logger().error(failureLog, describe(staged.error()));
    return false;
  }
  postStagedMedia(*staged, target, center_);
  return true;
}

bool CaptureStager::performDrop(const CapturePayload& payload) const {
  kf::assertMain();
  // An empty provider counts as no target, since calling an empty std::function would throw. The
  // target is asked for once, so every file of one drop gets the same prefix and vault.
  const std::optional<CaptureTarget> target = target_ ? target_() : std::nullopt;
  if (!target) return false;
  // One accepted file settles the drop: the image formats and the text are then ignored.
  if (const auto files = acceptedFiles(payload.uriList); !files.empty()) {
    stageFiles(files, *target, "stageMediaFile failed: {}");
    return true;
  }
  // A failed PNG does not end the drop; TIFF and then text are still tried.
  if (payload.png && stageData(*payload.png, *target, "stageImageData failed: {}")) return true;
  if (payload.tiff) {
    if (const auto png = pngOfImageData(*payload.tiff)) {
      if (stageData(*png, *target, "stageImageData failed: {}")) return true;
    }
  }
  if (payload.text && !payload.text->empty()) {
    center_.post(std::string(appendInputNotification),
                 kf::PlistDictionary{{"text", *payload.text}});
    return true;
  }
  return false;
}

// Takes the same order as a drop, with its own log texts to tell the two sources apart. TIFF is
// the last resort here, so its staging result is the answer.
bool CaptureStager::stageClipboardMedia(const CapturePayload& payload) const {
  kf::assertMain();
  const std::optional<CaptureTarget> target = target_ ? target_() : std::nullopt;
  if (!target) return false;
  if (const auto files = acceptedFiles(payload.uriList); !files.empty()) {
    stageFiles(files, *target, "clipboard stageMediaFile failed: {}");
    return true;
  }
  if (payload.png && stageData(*payload.png, *target, "clipboard stageImageData(png) failed: {}")) {
    return true;
  }
  if (!payload.tiff) return false;
  const auto png = pngOfImageData(*payload.tiff);
  if (!png) return false;
  return stageData(*png, *target, "clipboard stageImageData(tiff) failed: {}");
}

}  // namespace kestrow::media::capture
