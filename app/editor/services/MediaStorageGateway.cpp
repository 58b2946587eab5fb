/*
 * Implements two ways of storing media behind one gateway interface. The live gateway imports
 * straight into the vault, while the staging gateway stages the file and then announces it through
 * a poster, by default built on the shared notification center. Both ask their providers at the
 * time of each call, so a changed vault applies to the next file without rebuilding the gateway.
 * Failures travel back as error results, and a staged file is announced only after staging
 * succeeded.
 */
#include "app/editor/services/MediaStorageGateway.h"

#include <utility>

#include <glib.h>

#include "platform/base/NotificationCenter.h"

namespace kestrow::editor {

namespace {

std::string fileURLText(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return "file://" + path.string();
  std::string text(uri);
  g_free(uri);
  return text;
}

// The name's extension as written, without its dot.
std::string extensionOf(const std::string& fileName) {
  // Only the last suffix counts: "a.tar.gz" gives "gz". A name without a suffix gives an empty
  // string, which the check keeps erase() from touching.
  std::string extension = std::filesystem::path(fileName).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return extension;
}

media::MediaStorageError notAnImageError() {
  return {.domain = std::string(media::mediaStorageErrorDomain),
          .code = 2,
          .description = "The data is not an image"};
}

}  // namespace

bool MediaStorageGateway::isSupportedMediaFile(const std::filesystem::path& file) const {
  // Decided by the extension alone; the file's contents are not read here.
  return media::visualMediaExtensions().contains(media::lowercasedExtension(file));
}

LiveMediaStorageGateway::LiveMediaStorageGateway(VaultURLProvider vaultURLProvider,
                                                 NamingProvider naming)
    : vaultURLProvider_(std::move(vaultURLProvider)), naming_(std::move(naming)) {}

media::MediaResult<std::string> LiveMediaStorageGateway::copyMedia(
    const std::filesystem::path& source, const std::optional<std::string>& preferredName) {
  // Files chosen by the user need no access grant on this platform.
  return media::importMediaFile(source, vaultURLProvider_(), preferredName, naming_());
}

media::MediaResult<std::string> LiveMediaStorageGateway::saveImageData(
    std::string_view bytes, std::string_view /*extension*/,
    const std::optional<std::string>& preferredName) {
  // The extension is ignored because the data is saved as PNG whatever type was declared.
  return media::saveImageDataAsPNG(bytes, vaultURLProvider_(), preferredName);
}

std::vector<std::string> LiveMediaStorageGateway::reserveMediaNames(int64_t count) {
  // With original names on, nothing is reserved and the caller gets an empty list, whatever the
  // count.
  if (naming_() == media::OriginalMediaNames::on) return {};
  return media::generateUniqueMediaNames(count);
}

StagingMediaStorageGateway::StagingMediaStorageGateway(VaultURLProvider vaultURLProvider,
                                                       NotificationPoster notificationPoster)
    : vaultURLProvider_(std::move(vaultURLProvider)),
      notificationPoster_(std::move(notificationPoster)) {}

media::MediaResult<std::string> StagingMediaStorageGateway::copyMedia(
    const std::filesystem::path& source, const std::optional<std::string>& preferredName) {
  auto staged = media::stageMediaFile(source, vaultURLProvider_(), preferredName);
  if (!staged) return kf::unexpected(staged.error());
  // Announced only once the file is staged, so receivers are not told of a failed copy.
  announce(*staged);
  return staged->fileName;
}

media::MediaResult<std::string> StagingMediaStorageGateway::saveImageData(
    std::string_view bytes, std::string_view extension,
    const std::optional<std::string>& preferredName) {
  // Checked before staging, so undecodable bytes leave no staged file and post no notification.
  if (!media::isDecodableImage(bytes)) return kf::unexpected(notAnImageError());
  auto staged = media::stageMediaData(bytes, extension, vaultURLProvider_(), preferredName);
  if (!staged) return kf::unexpected(staged.error());
  announce(*staged);
  return staged->fileName;
}

std::vector<std::string> StagingMediaStorageGateway::reserveMediaNames(int64_t count) {
  return media::generateUniqueMediaNames(count);
}

// Without a poster the file stays staged and the caller still gets its name; just the notification
// is left out.
void StagingMediaStorageGateway::announce(const media::StagedMedia& staged) const {
  if (!notificationPoster_) return;
  // The "ext" value is taken from the final staged name, not from the extension the caller asked
  // for.
  kf::PlistDictionary info{
      {"stagedURL", fileURLText(staged.url)},
      {"relativePath", staged.fileName},
      {"ext", extensionOf(staged.fileName)},
  };
  // The key is absent when there is no vault, so receivers must not count on it.
  if (auto vault = vaultURLProvider_()) info.emplace("vaultURL", fileURLText(*vault));
  notificationPoster_(info);
}

StagingMediaStorageGateway::NotificationPoster stagedMediaNotificationPoster() {
  // The lambda captures nothing, so the poster may outlive whoever asked for it.
  return [](const kf::PlistDictionary& stagedFile) {
    kf::NotificationCenter::shared().post(std::string(stageMediaNotification), stagedFile);
  };
}

// Lowercasing first makes "IMAGE/JPEG" give "jpg". An empty or unlisted type falls through to
// "png", so the result is never empty.
std::string mediaExtension(std::string_view mimeType) {
  const std::string type = media::lowercasedPosix(mimeType);
  if (type == "image/png") return "png";
  if (type == "image/jpeg" || type == "image/jpg") return "jpg";
  if (type == "image/gif") return "gif";
  if (type == "image/webp") return "webp";
  if (type == "image/heic") return "heic";
  if (type == "image/tiff") return "tiff";
  if (type == "image/bmp") return "bmp";
  if (type == "image/svg+xml") return "svg";
  return "png";
}

}  // namespace kestrow::editor
