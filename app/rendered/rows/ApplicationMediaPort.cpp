/*
 * Gives rendered rows their media: it classifies references, finds local files, supplies pictures
 * from two caches and opens references on a click. One shared instance turns both a changed
 * managed file and a finished change in the inline cache into a single `changed()` signal.
 */
#include "app/rendered/rows/ApplicationMediaPort.h"

#include <string>
#include <system_error>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaFiles.h"
#include "app/media/MediaImageCache.h"
#include "app/media/MediaKind.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

ApplicationMediaPort::ApplicationMediaPort()
    : mediaChanges_(kf::NotificationCenter::shared().addObserver(
          std::string(media::managedMediaDidChangeNotification),
          [this](const kf::Notification& notification) {
            // A notification without a path, or with one that is not a string, is ignored.
            const auto path = notification.userInfo.find("path");
            if (path == notification.userInfo.end()) return;
            if (const auto* text = path->second.getIf<std::string>()) {
              // Eviction comes before the hook and the signal, so a listener that asks for the
              // picture again doesn't get the old one from this cache.
              media::evictCachedMediaImage(*text);
              if (afterImageEviction) afterImageEviction(*text);
              changed().emit();
            }
          })),
      inlineLoads_(media::InlineMediaCache::shared()->changed().connect(
          [this] { changed().emit(); })) {}

// The handler holds `this`, while the inline cache is shared and can outlive the port.
ApplicationMediaPort::~ApplicationMediaPort() { inlineLoads_.disconnect(); }

ApplicationMediaPort& ApplicationMediaPort::shared() {
  // The instance is built at the first call, so its observers are registered on the main thread
  // too.
  kf::assertMain();
  static ApplicationMediaPort port;
  return port;
}

MediaKind ApplicationMediaPort::classify(std::string_view reference,
                                         const std::optional<std::filesystem::path>& vault) const {
  return MediaKind::classify(reference, vault);
}

std::optional<std::filesystem::path> ApplicationMediaPort::resolveMediaPath(
    std::string_view reference, const std::optional<std::filesystem::path>& vault) const {
  const std::string path = media::mediaImageCacheKey(reference, vault);
  if (path.empty() || path.find("://") != std::string::npos) return std::nullopt;
  std::error_code error;
  // With an error code, a failed lookup counts as a missing file instead of throwing.
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  return std::filesystem::path(path);
}

std::shared_ptr<const MediaPicture> ApplicationMediaPort::imageForMediaReference(
    std::string_view reference, const std::optional<std::filesystem::path>& vault,
    bool allowRemoteMedia) {
  // Web pictures and video poster frames come from the shared inline media cache, which loads
  // them in the background; local pictures from the media image cache.
  if (media::MediaKind::roughKind(reference) != media::MediaKind::Rough::local) {
    return media::InlineMediaCache::shared()->imageForMediaReference(reference, vault,
                                                                     allowRemoteMedia);
  }
  // Web references that were roughly classed as local stop here and are not looked up as files.
  if (reference.starts_with("http://") || reference.starts_with("https://")) return nullptr;
  return media::loadCachedMediaImage(reference, vault);
}

void openMediaReference(std::string_view reference,
                        const std::optional<std::filesystem::path>& vault) {
  LocalOpeningScope scope{media::mediaSearchDirectories(vault)};
  if (vault) scope.roots.push_back(*vault);
  // `scope` is captured by reference, so the callback is valid only while this function runs. It
  // limits opening to the search directories plus the vault, when there is one.
  media::openMediaReference(reference, vault,
                            [&scope](const std::string& url) { openClickedURL(url, scope); });
}

}  // namespace kestrow::rendered
