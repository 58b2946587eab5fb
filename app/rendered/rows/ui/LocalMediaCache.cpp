/*
 * Resolves media references to files on disk and keeps the decoded texture of each image by its
 * path. The first request for an image returns null and starts a background decode; once the
 * texture is stored, the change signal brings the rows back to find it. A file sits in at most one
 * of the loading, failed and decoded containers, and these change only on the main thread.
 */
#include "app/rendered/rows/ui/LocalMediaCache.h"

#include <utility>

#include <gdkmm/texture.h>
#include <glibmm/error.h>

#include "app/media/MediaFiles.h"
#include "app/media/MediaLabels.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::rendered::ui {

namespace {

bool isWebAddress(std::string_view reference) {
  return reference.starts_with("http://") || reference.starts_with("https://");
}

bool hasExtensionIn(const std::filesystem::path& file,
                    const std::set<std::string, std::less<>>& extensions) {
  return extensions.contains(media::lowercasedExtension(file));
}

}  // namespace

std::optional<std::filesystem::path> localMediaFile(
    std::string_view reference, const std::optional<std::filesystem::path>& vault) {
  std::string text = media::stripEnclosingQuotes(reference);
  if (text.empty() || isWebAddress(text)) return std::nullopt;
  if (text.starts_with("file://")) text = text.substr(7);
  std::filesystem::path file(text);
  std::error_code error;
  if (file.is_absolute()) {
    // With the error code overload a missing or unreadable path counts as no file instead of
    // throwing.
    if (std::filesystem::is_regular_file(file, error)) return file;
    return std::nullopt;
  }
  if (!vault) return std::nullopt;
  // The order matters for a name present in both places: the one in the media folder wins.
  for (const std::filesystem::path& candidate :
       {*vault / media::mediaFolderName / file, *vault / file}) {
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

LocalMediaCache::LocalMediaCache() = default;

// Tasks from `load` capture `this` and are started with a weak pointer to this flag, which marks
// the cache as gone.
LocalMediaCache::~LocalMediaCache() { *alive_ = false; }

LocalMediaCache& LocalMediaCache::shared() {
  kf::assertMain();
  static LocalMediaCache cache;
  return cache;
}

std::shared_ptr<const MediaPicture> LocalMediaCache::imageForMediaReference(
    std::string_view reference, const std::optional<std::filesystem::path>& vault, bool) {
  kf::assertMain();
  const auto file = localMediaFile(reference, vault);
  if (!file || !hasExtensionIn(*file, media::imageMediaExtensions())) return nullptr;
  if (const auto found = pictures_.find(*file); found != pictures_.end()) return found->second;
  // Rows can ask as often as they like: a file that is decoding or has failed starts no further
  // work.
  if (!failed_.contains(*file) && !loading_.contains(*file)) load(*file);
  return nullptr;
}

void LocalMediaCache::load(const std::filesystem::path& file) {
  loading_.insert(file);
  kf::spawnMain(std::weak_ptr<bool>(alive_), [this, file]() -> kf::Task<void> {
    // Decoding may take a while for a large photo: a worker decodes, the main thread keeps it.
    auto decode = [file](const kf::CancellationToken&) -> Glib::RefPtr<Gdk::Texture> {
      // A decode error becomes an empty reference, since the main thread side tells failure by
      // that alone.
      try {
        return Gdk::Texture::create_from_filename(file.string());
      } catch (const Glib::Error&) {
        return {};
      }
    };
    Glib::RefPtr<Gdk::Texture> texture =
        co_await kf::onBackground(kf::TaskPriority::utility, std::move(decode));
    loading_.erase(file);
    if (!texture) {
      failed_.insert(file);
      co_return;
    }
    // Stored before the signal, so that a row asking again from its handler already finds the
    // picture.
    pictures_[file] = std::make_shared<TexturePicture>(std::move(texture));
    changed().emit();
  });
}

MediaKind LocalMediaCache::classify(std::string_view reference,
                                    const std::optional<std::filesystem::path>& vault) const {
  const std::string text = media::stripEnclosingQuotes(reference);
  const auto file = localMediaFile(text, vault);
  if (!file) return MediaKind{MediaKind::Missing{}};
  if (hasExtensionIn(*file, media::videoMediaExtensions())) {
    return MediaKind{MediaKind::LocalVideo{}};
  }
  if (hasExtensionIn(*file, media::imageMediaExtensions())) {
    // Only looks the picture up and never starts a decode; it stays null until
    // `imageForMediaReference` has had the file loaded.
    const auto found = pictures_.find(*file);
    return MediaKind{
        MediaKind::LocalImage{.picture = found != pictures_.end() ? found->second : nullptr}};
  }
  return MediaKind{MediaKind::Missing{}};
}

std::optional<std::filesystem::path> LocalMediaCache::resolveMediaPath(
    std::string_view reference, const std::optional<std::filesystem::path>& vault) const {
  return localMediaFile(reference, vault);
}

}  // namespace kestrow::rendered::ui
