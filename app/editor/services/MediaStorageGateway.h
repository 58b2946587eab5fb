#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/media/MediaFiles.h"
#include "platform/base/PlistValue.h"

namespace kestrow::editor {

// The open vault's folder, or none.
using VaultURLProvider = std::function<std::optional<std::filesystem::path>()>;

// Where the editor's media go. Every operation runs synchronously on the main thread; a stored
// name is "base.ext" inside the gateway's folder.
class MediaStorageGateway {
 public:
  virtual ~MediaStorageGateway() = default;

  // Copies the file into storage; fails when it cannot be read or written.
  [[nodiscard]] virtual media::MediaResult<std::string> copyMedia(
      const std::filesystem::path& source,
      const std::optional<std::string>& preferredName = std::nullopt) = 0;
  // Stores image bytes under a new name; `extension` is what the bytes were sent as.
  [[nodiscard]] virtual media::MediaResult<std::string> saveImageData(
      std::string_view bytes, std::string_view extension,
      const std::optional<std::string>& preferredName = std::nullopt) = 0;
  // Images and videos by their extension (audio is not accepted).
  [[nodiscard]] virtual bool isSupportedMediaFile(const std::filesystem::path& file) const;
  // Up to `count` fresh base names for media the page is about to insert.
  [[nodiscard]] virtual std::vector<std::string> reserveMediaNames(int64_t count) = 0;
};

// The main editor's gateway: straight into the open vault's media folder.
class LiveMediaStorageGateway : public MediaStorageGateway {
 public:
  using NamingProvider = std::function<media::OriginalMediaNames()>;

  // `naming` reads "useOriginalMediaNames" (the application setting unless told otherwise).
  explicit LiveMediaStorageGateway(VaultURLProvider vaultURLProvider,
                                   NamingProvider naming = media::originalMediaNamesSetting);

  media::MediaResult<std::string> copyMedia(
      const std::filesystem::path& source,
      const std::optional<std::string>& preferredName = std::nullopt) override;
  // Re-encodes the bytes as PNG and names the file ".png" whatever `extension` said, so the
  // name never lies about the content; the returned name is the one to insert.
  media::MediaResult<std::string> saveImageData(
      std::string_view bytes, std::string_view extension,
      const std::optional<std::string>& preferredName = std::nullopt) override;
  // Nothing while own names are on: the page then names files after their sources.
  std::vector<std::string> reserveMediaNames(int64_t count) override;

 private:
  VaultURLProvider vaultURLProvider_;
  NamingProvider naming_;
};

// The capture bar's gateway: files wait in the staging folder until the capture is submitted,
// and each staged file is announced to the bar.
class StagingMediaStorageGateway : public MediaStorageGateway {
 public:
  // Receives "stagedURL" (file URL text), "relativePath" (the file name), "ext" and, when a vault
  // is open, "vaultURL".
  using NotificationPoster = std::function<void(const kf::PlistDictionary& stagedFile)>;

  StagingMediaStorageGateway(VaultURLProvider vaultURLProvider,
                             NotificationPoster notificationPoster);

  media::MediaResult<std::string> copyMedia(
      const std::filesystem::path& source,
      const std::optional<std::string>& preferredName = std::nullopt) override;
  // Writes the bytes unchanged under `extension`; bytes that do not decode as an image are
  // refused (nothing is staged or announced).
  media::MediaResult<std::string> saveImageData(
      std::string_view bytes, std::string_view extension,
      const std::optional<std::string>& preferredName = std::nullopt) override;
  std::vector<std::string> reserveMediaNames(int64_t count) override;

 private:
  void announce(const media::StagedMedia& staged) const;

  VaultURLProvider vaultURLProvider_;
  NotificationPoster notificationPoster_;
};

// The capture bar's poster: "textCaptureBarShouldStageMedia" on the shared notification centre.
inline constexpr std::string_view stageMediaNotification = "textCaptureBarShouldStageMedia";
[[nodiscard]] StagingMediaStorageGateway::NotificationPoster stagedMediaNotificationPoster();

// The file extension for a MIME type (compared lowercased); "png" for any type not listed.
[[nodiscard]] std::string mediaExtension(std::string_view mimeType);

}  // namespace kestrow::editor
